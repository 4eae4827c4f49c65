// The real platform on POSIX systems.
#include <unistd.h>

#include <memory>
#include <string>

#include "console/clock.h"
#include "console/console_platform.h"
#include "console/system_platform.h"
#include "posix/posix_console.h"
#include "posix/posix_descriptors.h"
#include "posix/posix_encoding.h"
#include "posix/posix_output.h"

namespace kirbalush {

std::unique_ptr<Platform> make_system_platform(std::optional<std::uint32_t> seed) {
    const posix::ClosedDescriptors closed = posix::fill_closed_standard_descriptors();
    if (::isatty(STDIN_FILENO) == 0) {
        return nullptr;
    }
    return std::make_unique<ConsolePlatform>(
        std::make_unique<posix::PosixConsole>(STDIN_FILENO, closed.output ? -1 : STDOUT_FILENO,
                                              posix::locale_codeset()),
        std::make_unique<SystemClock>(), seed);
}

void write_error_line(std::string_view line) {
    posix::TextEncoder encoder(posix::locale_codeset());
    std::string text;
    encoder.encode(line, text);
    text += '\n';
    posix::write_all(STDERR_FILENO, text);
}

}  // namespace kirbalush
