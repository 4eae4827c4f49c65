// Output to the terminal on POSIX systems.
#include "posix/posix_output.h"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>

namespace kirbalush::posix {

namespace {

// Blocks until the descriptor takes output again.
void wait_until_writable(int fd) {
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(fd, &writable);
    ::select(fd + 1, nullptr, &writable, nullptr, nullptr);
}

}  // namespace

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // A write may take only part: if 4 of 10 bytes go out, the pointer moves on by 4 and the
        // loop continues with 6.
        const ssize_t written = ::write(fd, data, size);
        if (written >= 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Waiting in select() avoids spinning on a full non-blocking descriptor; the same
            // bytes are then tried again.
            wait_until_writable(fd);
        } else if (errno != EINTR) {
            return;
        }
    }
}

}  // namespace kirbalush::posix
