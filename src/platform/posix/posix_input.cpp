// Input from the terminal on POSIX systems.
#include "posix/posix_input.h"

#include <sys/select.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <string_view>
#include <vector>

#include "posix/line_discipline.h"

namespace kirbalush::posix {

namespace {

// A flood of input is read a bounded amount at a time, so the game's ticks
// go on meanwhile.
constexpr int kMostReadsAtOnce = 16;

// EINTR counts as nothing yet, so a read cut off by a signal is not mistaken for the end of input.
// Other errors are left for the callers to treat as the end.
bool nothing_yet(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

Wait wait_for_input(int fd, double timeout) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval limit{};
    timeval* limit_or_none = nullptr;
    // A negative, infinite or NaN timeout fails this test and leaves the pointer null, which makes
    // select() block without limit. Zero passes and only polls.
    if (timeout >= 0 && std::isfinite(timeout)) {
        const double whole = std::floor(timeout);
        // Splitting off the whole seconds keeps tv_usec below a million: 1.25 becomes 1 second and
        // 250000 microseconds.
        limit.tv_sec = static_cast<time_t>(whole);
        limit.tv_usec = static_cast<suseconds_t>((timeout - whole) * 1e6);
        limit_or_none = &limit;
    }
    const int ready = ::select(fd + 1, &readable, nullptr, nullptr, limit_or_none);
    if (ready > 0) {
        return Wait::Ready;
    }
    // A select that fails for any other reason than a signal would fail the
    // same way again: let the read tell what is wrong.
    return ready == 0 ? Wait::TimedOut : errno == EINTR ? Wait::Interrupted : Wait::Ready;
}

bool InputPump::read_events(double timeout, std::vector<InputEvent>& events) {
    // A timeout and a signal both return true with no events added, so the caller cannot tell them
    // apart here.
    if (wait_for_input(fd_, timeout) != Wait::Ready) {
        return true;
    }
    std::array<char, 512> buffer{};
    for (int reads = 0; reads < kMostReadsAtOnce; ++reads) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got == 0) {
            return false;
        }
        if (got < 0) {
            return nothing_yet(errno);
        }
        const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
        if (transcoder_.converts()) {
            // convert() appends, so the reused buffer must be emptied or earlier input would be
            // decoded again.
            converted_.clear();
            transcoder_.convert(bytes, converted_);
            decoder_.feed(converted_, events);
        } else {
            decoder_.feed(bytes, events);
        }
        // A short read has drained the input. A full buffer of 512 bytes may have more behind it,
        // so a wait of zero seconds checks first; otherwise the next read could block.
        if (static_cast<std::size_t>(got) < buffer.size() ||
            wait_for_input(fd_, 0) != Wait::Ready) {
            return true;
        }
    }
    return true;
}

LineEnd InputPump::read_line(const termios& modes, const sigset_t* signal_mask) {
    std::array<char, 256> buffer{};
    std::vector<InputEvent> events;
    while (true) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd_, &readable);
        // pselect() installs the mask and starts waiting in one atomic step, so a signal held by
        // the caller arrives inside the wait and ends it with EINTR. On other failures the read
        // below decides.
        if (::pselect(fd_ + 1, &readable, nullptr, nullptr, nullptr, signal_mask) < 0 &&
            errno == EINTR) {
            return LineEnd::Signal;
        }
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got == 0) {
            return LineEnd::InputEnded;
        }
        if (got < 0) {
            // This must come before nothing_yet(), which also accepts EINTR and would loop on,
            // hiding the signal from the caller.
            if (errno == EINTR) {
                return LineEnd::Signal;
            }
            if (nothing_yet(errno)) {
                continue;
            }
            return LineEnd::InputEnded;
        }
        const std::string_view line(buffer.data(), static_cast<std::size_t>(got));
        events.clear();
        decoder_.feed(line, events);
        for (const InputEvent& event : events) {
            switch (event.kind) {
            case InputKind::Enter:
                // Line mode turns a carriage return into a line feed, so a plain Enter leaves '\n'
                // last. The sequence CSI 13 u ends in 'u' instead. Events after the deciding one
                // are discarded.
                return line.back() == '\n' ? LineEnd::Enter : LineEnd::EnterKey;
            case InputKind::Control:
                switch (line_action(modes, static_cast<unsigned char>(event.value))) {
                case LineAction::Interrupt:
                    return LineEnd::Interrupt;
                case LineAction::Quit:
                    return LineEnd::Quit;
                case LineAction::Suspend:
                    return LineEnd::Suspend;
                case LineAction::EndOfInput:
                    return LineEnd::InputEnded;
                case LineAction::None:
                    break;
                }
                break;
            default:
                break;
            }
        }
    }
}

}  // namespace kirbalush::posix
