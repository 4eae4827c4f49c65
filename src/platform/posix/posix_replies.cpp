// Dropping the terminal's answers on the way out.
#include "posix/posix_replies.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "posix/posix_input.h"
#include "posix/posix_record.h"
#include "terminal/answer_scanner.h"

namespace kirbalush::posix {

// The deadline is absolute and the time left is worked out anew on each pass, so interrupted waits
// and partial reads do not stretch the total. One scanner serves all reads, since an answer may be
// split between two.
void discard_replies(int input_fd, int answers, std::int64_t deadline) {
    AnswerScanner scanner;
    std::array<char, 256> buffer{};
    while (answers > 0) {
        const std::int64_t left = deadline - now_nanoseconds();
        if (left <= 0) {
            return;
        }
        const Wait wait = wait_for_input(input_fd, static_cast<double>(left) / 1e9);
        if (wait == Wait::TimedOut) {
            return;
        }
        if (wait == Wait::Interrupted) {
            continue;
        }
        const ssize_t got = ::read(input_fd, buffer.data(), buffer.size());
        // Zero means end of input, where trying again could only spin until the deadline.
        if (got <= 0) {
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            // With two answers due, the first leaves one and the scan goes on; bytes behind the
            // last are dropped with the buffer.
            if (scanner.ends_answer(buffer[static_cast<std::size_t>(i)]) && --answers == 0) {
                return;
            }
        }
    }
}

}  // namespace kirbalush::posix
