// The POSIX terminal: termios, signals, the keyboard protocol and its fallback.
#include "platform/posix_terminal.h"
#include "platform/system_platform.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

namespace kirbalush {

namespace {

// ---------------------------------------------------------------------------
// What the signal handlers need lives here, set before they are installed, and
// is used with async-signal-safe calls only.

enum Mode : int { kLineMode = 0, kRepeatMode = 1, kProtocolMode = 2 };

termios g_found_modes;  // the terminal as the game found it
termios g_key_modes;    // byte-wise input without echo; signals and output processing kept
volatile sig_atomic_t g_mode = kLineMode;
volatile sig_atomic_t g_reenter = 0;
// Set when our own stop handler popped the keyboard flags. A stop we did not
// see (SIGSTOP) left them pushed, and pushing again on resume would leave an
// entry behind at exit.
volatile sig_atomic_t g_popped_for_stop = 0;

// Each restore ends any synchronized update and resets the colours; in a key
// mode it also sets the keyboard flags to 0 before popping them (some
// terminals pop wrongly otherwise) and turns focus reports off.
constexpr std::string_view kRestoreLine = "\x1b[?2026l\x1b[0m";
constexpr std::string_view kRestoreRepeat = "\x1b[?2026l\x1b[?1004l\x1b[0m";
constexpr std::string_view kRestoreProtocol = "\x1b[?2026l\x1b[=0;1u\x1b[<u\x1b[?1004l\x1b[0m";

constexpr std::string_view kProbe = "\x1b[?u\x1b[?2026$p\x1b[c";
constexpr std::string_view kEnterProtocol = "\x1b[>15u\x1b[?1004h";
constexpr std::string_view kEnterRepeat = "\x1b[?1004h";
constexpr std::string_view kReassertProtocol = "\x1b[=15;1u\x1b[?1004h";
constexpr std::string_view kLeaveProtocol = "\x1b[=0;1u\x1b[<u\x1b[?1004l\x1b[c";
constexpr std::string_view kLeaveRepeat = "\x1b[?1004l";
constexpr std::string_view kBeginSync = "\x1b[?2026h";
constexpr std::string_view kEndSync = "\x1b[?2026l";
constexpr std::string_view kReset = "\x1b[0m";

// An answer normally comes in milliseconds; the rest is for slow links.
constexpr double kProbeSeconds = 1.0;
// Long enough for the player to let go of Q after the last tick.
constexpr double kReleaseWaitSeconds = 5.0;
constexpr double kBarrierSeconds = 1.0;
// Without release events the end of a hold shows only as silence, and it
// must outlast the longest usual auto-repeat delay (X11: 660 ms).
constexpr double kQuietSeconds = 0.75;
constexpr double kQuietCapSeconds = 3.0;

void write_all(std::string_view bytes, int fd = STDOUT_FILENO) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // a terminal that is gone takes nothing more
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

// The one restore, safe inside a signal handler.
void restore_terminal() {
    switch (g_mode) {
    case kProtocolMode:
        write_all(kRestoreProtocol);
        break;
    case kRepeatMode:
        write_all(kRestoreRepeat);
        break;
    default:
        write_all(kRestoreLine);
        return;
    }
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_found_modes);
}

void restore_at_exit() {
    if (g_mode != kLineMode) {
        restore_terminal();
        g_mode = kLineMode;
    }
}

void on_ending_signal(int signal_number) {
    restore_terminal();
    // Die of the same signal, so the shell sees it (130 for Ctrl+C).
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction previous {};
    ::sigaction(signal_number, nullptr, &previous);
    // A signal the parent told us to ignore (nohup) stays ignored.
    if (previous.sa_handler != SIG_IGN) {
        ::sigaction(signal_number, &action, nullptr);
    }
}

void on_continue(int /*signal_number*/) {
    g_reenter = 1;
}

void on_stop(int signal_number) {
    const int saved_errno = errno;
    restore_terminal();
    g_popped_for_stop = 1;
    ::signal(signal_number, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(signal_number);
    // Running again after fg: the key modes are set up anew at the next key
    // query, once the game is back in the foreground.
    install(SIGTSTP, on_stop);
    g_reenter = 1;
    errno = saved_errno;
}

std::terminate_handler g_previous_terminate = nullptr;

void on_terminate() {
    restore_at_exit();
    if (g_previous_terminate != nullptr) {
        g_previous_terminate();
    }
    std::abort();
}

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int milliseconds_until(double deadline) {
    const double left = deadline - monotonic_seconds();
    return left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000.0));
}

bool in_foreground() {
    return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

// std::system ignores SIGINT and SIGQUIT while the command runs, so a Ctrl+C
// pressed during the clear kills only the command; pass it on to ourselves.
void pass_on_interrupt(int status) {
    if (status != -1 && WIFSIGNALED(status)) {
        const int signal_number = WTERMSIG(status);
        if (signal_number == SIGINT || signal_number == SIGQUIT) {
            ::raise(signal_number);
        }
    }
}

}  // namespace

void write_error_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    write_all(text, STDERR_FILENO);
}

PosixTerminal::PosixTerminal() {
    ::tcgetattr(STDIN_FILENO, &g_found_modes);
    g_key_modes = g_found_modes;
    g_key_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    g_key_modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    g_key_modes.c_cc[VMIN] = 1;
    g_key_modes.c_cc[VTIME] = 0;

    for (const int signal_number :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
        install(signal_number, on_ending_signal);
    }
    install(SIGTSTP, on_stop);
    install(SIGCONT, on_continue);
    std::atexit(restore_at_exit);
    g_previous_terminate = std::set_terminate(on_terminate);
}

PosixTerminal::~PosixTerminal() {
    restore_at_exit();
}

void PosixTerminal::print(std::string_view text) {
    std::string out;
    out.reserve(text.size() + kReset.size() + kEndSync.size());
    out += text;
    out += kReset;
    if (sync_open_) {
        out += kEndSync;
        sync_open_ = false;
    }
    write_all(out);
}

void PosixTerminal::clear() {
    // The begin marker must reach the terminal before the command's own bytes.
    write_all(kBeginSync);
    sync_open_ = true;
    pass_on_interrupt(std::system("clear"));
}

bool PosixTerminal::is_held(Key key) {
    if (!in_key_mode_ && !hung_up_) {
        enter_key_mode();
    }
    reenter_after_suspend();
    drain(0);
    if (hung_up_) {
        // The terminal is gone: end the game as if Q were held.
        return key == Key::Q;
    }
    return protocol_ ? releasing_.test(key) : repeating_.test(key, monotonic_seconds());
}

void PosixTerminal::wait(double seconds) {
    const double deadline = monotonic_seconds() + seconds;
    reenter_after_suspend();
    if (in_key_mode_ && !hung_up_) {
        while (monotonic_seconds() < deadline && !hung_up_) {
            drain(milliseconds_until(deadline));
        }
    }
    const double left = deadline - monotonic_seconds();
    if (left > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }
}

bool PosixTerminal::read_line() {
    if (in_key_mode_ && leave_key_mode()) {
        write_all("\n");  // the echo line mode would have given the Enter
        return true;
    }
    std::array<char, 256> buffer{};
    while (true) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got > 0) {
            if (std::string_view(buffer.data(), static_cast<std::size_t>(got)).find('\n') !=
                std::string_view::npos) {
                return true;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

void PosixTerminal::enter_key_mode() {
    in_key_mode_ = true;
    g_mode = kRepeatMode;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_key_modes);

    // Only a flags reply ahead of the device attributes means the terminal
    // speaks the protocol. Pushing flags without asking first would make an
    // old Linux console restore the cursor instead.
    probing_ = true;
    flags_replied_ = false;
    attributes_replied_ = false;
    write_all(kProbe);
    const double deadline = monotonic_seconds() + kProbeSeconds;
    while (!attributes_replied_ && !hung_up_ && monotonic_seconds() < deadline) {
        drain(milliseconds_until(deadline));
    }
    probing_ = false;

    protocol_ = flags_replied_;
    if (protocol_) {
        g_mode = kProtocolMode;
        write_all(kEnterProtocol);
    } else {
        write_all(kEnterRepeat);
    }
    for (const auto& [event, when] : held_back_) {
        handle(event, when);
    }
    held_back_.clear();
}

void PosixTerminal::reenter_after_suspend() {
    if (g_reenter == 0) {
        return;
    }
    if (!in_key_mode_) {
        g_reenter = 0;
        return;
    }
    // In the background, touching the terminal would stop the game again.
    if (!in_foreground()) {
        return;
    }
    g_reenter = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_key_modes);
    if (protocol_) {
        write_all(g_popped_for_stop != 0 ? kEnterProtocol : kReassertProtocol);
    } else {
        write_all(kEnterRepeat);
    }
    g_popped_for_stop = 0;
    releasing_.release_all();
    repeating_.release_all();
}

bool PosixTerminal::leave_key_mode() {
    bool answered = false;
    if (!hung_up_) {
        if (protocol_) {
            // Q is usually still down: wait for its release, so neither the
            // release nor auto-repeated q's reach the prompt's line.
            const double release_deadline = monotonic_seconds() + kReleaseWaitSeconds;
            while (releasing_.any_held() && !hung_up_ && monotonic_seconds() < release_deadline) {
                drain(milliseconds_until(release_deadline));
            }
            // Whatever the terminal encoded before it took the pop arrives
            // ahead of the answer to this request: discard up to it.
            g_mode = kRepeatMode;
            attributes_replied_ = false;
            write_all(kLeaveProtocol);
            const double barrier_deadline = monotonic_seconds() + kBarrierSeconds;
            while (!attributes_replied_ && !hung_up_ && monotonic_seconds() < barrier_deadline) {
                drain(milliseconds_until(barrier_deadline));
            }
        } else {
            // Auto-repeated q's keep coming until the player lets go. An
            // Enter among them can only have been pressed after the prompt
            // appeared (play reads all input), so it answers the prompt.
            write_all(kLeaveRepeat);
            enter_seen_ = false;
            const double cap = monotonic_seconds() + kQuietCapSeconds;
            while (!hung_up_ && !enter_seen_ && monotonic_seconds() < cap &&
                   drain(static_cast<int>(kQuietSeconds * 1000))) {
            }
            answered = enter_seen_;
        }
    }
    // Back to line mode, dropping what is left of the game's input, so only
    // a fresh Enter answers the prompt.
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_found_modes);
    g_mode = kLineMode;
    in_key_mode_ = false;
    decoder_ = KeyDecoder{};
    releasing_.release_all();
    repeating_.release_all();
    return answered;
}

bool PosixTerminal::drain(int timeout_ms) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, timeout_ms);
    if (ready <= 0) {
        return false;
    }
    std::array<char, 512> buffer{};
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got <= 0) {
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            hung_up_ = true;
        }
        return false;
    }
    const double now = monotonic_seconds();
    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
    if (bytes.find_first_of("\r\n") != std::string_view::npos) {
        enter_seen_ = true;
    }
    events_.clear();
    decoder_.feed(bytes, events_);
    for (const InputEvent& event : events_) {
        handle(event, now);
    }
    return true;
}

void PosixTerminal::handle(const InputEvent& event, double now) {
    switch (event.kind) {
    case InputKind::Interrupt:
        // With the protocol on, Ctrl+C arrives as a key and the terminal
        // sends no signal; make it one.
        ::raise(SIGINT);
        return;
    case InputKind::Suspend:
        ::raise(SIGTSTP);
        return;
    case InputKind::FlagsReply:
        if (probing_ && !attributes_replied_) {
            flags_replied_ = true;
        }
        return;
    case InputKind::DeviceAttributes:
        attributes_replied_ = true;
        return;
    case InputKind::SyncModeReport:
    case InputKind::FocusIn:
        return;
    default:
        break;
    }
    if (probing_) {
        held_back_.emplace_back(event, now);
    } else if (protocol_) {
        releasing_.apply(event);
    } else {
        repeating_.apply(event, now);
    }
}

}  // namespace kirbalush
