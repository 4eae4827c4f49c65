// The standard descriptors, made sound before anything is opened.
#include "posix/posix_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace kirbalush::posix {

namespace {

bool closed(int fd) {
    return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
}

}  // namespace

ClosedDescriptors fill_closed_standard_descriptors() {
    ClosedDescriptors found;
    found.input = closed(STDIN_FILENO);
    found.output = closed(STDOUT_FILENO);
    found.error = closed(STDERR_FILENO);
    // Taken lowest first: open gives the lowest descriptor that is free.
    for (const bool was_closed : {found.input, found.output, found.error}) {
        if (was_closed) {
            ::open("/dev/null", O_RDWR);
        }
    }
    return found;
}

}  // namespace kirbalush::posix
