// Waiting for input and reading it, on POSIX systems.
#include "posix/posix_input.h"

#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <initializer_list>

namespace kirbalush::posix {

Waited wait_for_input(int fd, double timeout, int other, const sigset_t* signal_mask) {
    fd_set readable;
    FD_ZERO(&readable);
    int highest = -1;
    for (const int watched : {fd, other}) {
        if (watched >= 0) {
            FD_SET(watched, &readable);
            highest = watched > highest ? watched : highest;
        }
    }
    timespec limit{};
    const timespec* limit_or_none = nullptr;
    if (timeout >= 0 && std::isfinite(timeout)) {
        const double whole = std::floor(timeout);
        limit.tv_sec = static_cast<time_t>(whole);
        limit.tv_nsec = static_cast<long>((timeout - whole) * 1e9);
        limit_or_none = &limit;
    }
    Waited waited;
    const int ready =
        ::pselect(highest + 1, &readable, nullptr, nullptr, limit_or_none, signal_mask);
    if (ready > 0) {
        waited.input = fd >= 0 && FD_ISSET(fd, &readable) != 0;
        waited.other = other >= 0 && FD_ISSET(other, &readable) != 0;
    } else if (ready < 0) {
        // A wait that fails for any other reason than a signal would fail
        // the same way again: let the read tell what is wrong.
        waited.interrupted = errno == EINTR;
        waited.input = errno != EINTR && fd >= 0;
    }
    return waited;
}

ReadSome read_some(int fd, char* buffer, std::size_t capacity) {
    const ssize_t got = ::read(fd, buffer, capacity);
    if (got > 0) {
        return {Read::Bytes, static_cast<std::size_t>(got)};
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return {Read::NothingYet, 0};
    }
    return {Read::Ended, 0};
}

}  // namespace kirbalush::posix
