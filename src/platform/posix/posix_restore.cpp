// Giving the terminal back on POSIX systems, on every way out.
#include "posix/posix_restore.h"

#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "console/escapes.h"
#include "posix/posix_input.h"
#include "posix/posix_modes.h"
#include "posix/posix_output.h"
#include "posix/posix_shell.h"
#include "terminal/protocol.h"

namespace kirbalush::posix {

namespace {

// What is switched on, as the handlers see it.
enum Bits : int {
    kKeyMode = 1,
    kFlags = 2,
    kFocus = 4,
    kReplyDue = 8,
    kGivenBack = 16,  // restored for a stop: the shell has the terminal
    kAlternate = 32,  // on the alternate screen
    kLineMode = 64,
};

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

int g_input = STDIN_FILENO;
int g_output = STDOUT_FILENO;
termios g_found{};       // the terminal as the game found it
termios g_line_modes{};  // the prompts' line
termios g_key_modes{};   // byte-wise input without echo
std::atomic<int> g_bits{0};
std::atomic<std::int64_t> g_reply_deadline{0};  // nanoseconds on CLOCK_MONOTONIC
volatile sig_atomic_t g_continued = 0;
std::terminate_handler g_previous_terminate = nullptr;

// The sequence that switches off what is on, indexed by the flags, focus and
// alternate-screen bits. Each ends any synchronized update and resets the
// colours.
struct RestoreBytes {
    std::array<char, 64> bytes{};
    std::size_t size = 0;
    void append(std::string_view part) {
        for (const char c : part) {
            bytes[size++] = c;
        }
    }
};
std::array<RestoreBytes, 8> g_restore{};

std::int64_t now_nanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool in_background() {
    // No controlling terminal at all means no job control: never background.
    const pid_t foreground = ::tcgetpgrp(g_input);
    return foreground != -1 && foreground != ::getpgrp();
}

// Reads and drops input until `answers` device attributes answers
// (ESC [ ? ... c) are in, each of which ends everything the terminal sent
// before it took the request, or until the deadline.
void discard_replies(int answers, std::int64_t deadline) {
    enum { kGround, kEscape, kCsi, kPrivate } scan = kGround;
    std::array<char, 256> buffer{};
    while (answers > 0) {
        const std::int64_t left = deadline - now_nanoseconds();
        if (left <= 0) {
            return;
        }
        const Wait wait = wait_for_input(g_input, static_cast<double>(left) / 1e9);
        if (wait == Wait::TimedOut) {
            return;
        }
        if (wait == Wait::Interrupted) {
            continue;
        }
        const ssize_t got = ::read(g_input, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[static_cast<std::size_t>(i)];
            if (c == '\x1b') {
                scan = kEscape;
            } else if (scan == kEscape) {
                scan = c == '[' ? kCsi : kGround;
            } else if (scan == kCsi) {
                scan = c == '?' ? kPrivate : kGround;
            } else if (scan == kPrivate && c == 'c') {
                scan = kGround;
                if (--answers == 0) {
                    return;
                }
            } else if (scan == kPrivate && !((c >= '0' && c <= '9') || c == ';')) {
                scan = kGround;
            }
        }
    }
}

// The one restore, safe inside a signal handler. True when the terminal is
// the shell's again: restored now, or given back before.
bool restore_terminal() {
    const int bits = g_bits.load();
    if ((bits & kGivenBack) != 0) {
        return true;
    }
    if (in_background()) {
        return false;
    }
    const RestoreBytes& restore =
        g_restore[((bits & kFlags) != 0 ? 1 : 0) | ((bits & kFocus) != 0 ? 2 : 0) |
                  ((bits & kAlternate) != 0 ? 4 : 0)];
    write_all(g_output, restore.bytes.data(), restore.size);
    int answers = 0;
    std::int64_t deadline = 0;
    if ((bits & kReplyDue) != 0) {
        answers = 1;
        deadline = g_reply_deadline.load();
    }
    if ((bits & kFlags) != 0) {
        // The pop went out with a request behind it: what the terminal
        // encoded as keys before it took the pop (the release of Ctrl+C or
        // Ctrl+Z) comes ahead of the answer, and must not reach the shell.
        ++answers;
        const std::int64_t barrier =
            now_nanoseconds() + static_cast<std::int64_t>(kReplySeconds * 1e9);
        deadline = deadline > barrier ? deadline : barrier;
    }
    if (answers > 0) {
        discard_replies(answers, deadline);
    }
    if ((bits & kKeyMode) != 0 || answers > 0) {
        // What was typed in play, or sent in answer, is nobody's input.
        ::tcsetattr(g_input, TCSAFLUSH, &g_found);
    } else if ((bits & kLineMode) != 0) {
        // A line typed at a prompt stays for the shell, as after any program.
        ::tcsetattr(g_input, TCSANOW, &g_found);
    }
    return true;
}

// Signals whose default action ends the game and that the game can catch
// before it does. Faults (SIGSEGV and the like) come after them: they cannot
// be held off.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ};
constexpr int kFaults[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS};

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // Nothing else interrupts a restore halfway.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction previous {};
    ::sigaction(signal_number, nullptr, &previous);
    // A signal the parent told us to ignore (nohup) stays ignored.
    if (previous.sa_handler != SIG_IGN) {
        ::sigaction(signal_number, &action, nullptr);
    }
}

void on_ending_signal(int signal_number) {
    // A clear still running would finish on the shell's screen.
    stop_running_command();
    restore_terminal();
    // Die of the same signal, so the shell sees it (130 for Ctrl+C).
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void on_stop(int signal_number) {
    const int saved_errno = errno;
    // A clear cut short by the stop must not finish on the shell's screen
    // once the job goes on in the background.
    stop_running_command();
    if (restore_terminal()) {
        g_bits.store(kGivenBack);
    }
    ::signal(signal_number, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(signal_number);
    // Running again: the key modes are set up anew once the game is back in
    // the foreground.
    install(SIGTSTP, on_stop);
    g_continued = 1;
    errno = saved_errno;
}

void on_continue(int /*signal_number*/) {
    g_continued = 1;
}

void on_terminate() {
    restore_at_exit();
    if (g_previous_terminate != nullptr) {
        g_previous_terminate();
    }
    std::abort();
}

void stop_in_background() {
    struct sigaction output_stop {};
    ::sigaction(SIGTTOU, nullptr, &output_stop);
    sigset_t blocked;
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    if (output_stop.sa_handler == SIG_IGN || sigismember(&blocked, SIGTTOU) == 1) {
        // The kernel would let the change below through.
        ::raise(SIGSTOP);
    } else {
        // Claiming the foreground for the game's own group is a change of
        // the terminal: the kernel stops the job for it only while the job
        // is in the background, even if the shell brought it forward a
        // moment ago. Repeated once the job runs in the foreground, it
        // changes nothing (setting modes read before the stop would undo
        // the modes the shell set meanwhile).
        ::tcsetpgrp(g_input, ::getpgrp());
    }
    if (g_continued == 0) {
        // Nobody stopped us: an orphaned process group ignores stop signals.
        // Look again in a while rather than spin.
        const timespec pause{0, 100'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

// Returns once the game's group has the terminal (or nobody has: no job
// control), stopped meanwhile as a program that touches the terminal from
// the background is.
void wait_for_foreground() {
    while (true) {
        g_continued = 0;
        if (!in_background()) {
            return;
        }
        stop_in_background();
    }
}

}  // namespace

void install_restore(int input_fd, int output_fd) {
    g_input = input_fd;
    g_output = output_fd;
    // A game started in the background (`&`) leaves the terminal to the
    // shell until `fg`: the modes it has meanwhile are the line editor's,
    // not the ones to give back.
    install(SIGCONT, on_continue);
    wait_for_foreground();
    ::tcgetattr(input_fd, &g_found);
    const bool controlling = ::tcgetpgrp(input_fd) != -1;
    g_line_modes = line_modes(g_found, controlling);
    g_key_modes = key_modes(g_found, controlling);

    for (std::size_t index = 0; index < g_restore.size(); ++index) {
        RestoreBytes& restore = g_restore[index];
        restore.append(kEndSync);
        if ((index & 1) != 0) {
            restore.append(kPopFlags);
        }
        if ((index & 2) != 0) {
            restore.append(kFocusReportsOff);
        }
        if ((index & 4) != 0) {
            restore.append(kLeaveAlternateScreen);
        }
        restore.append(kReset);
        if ((index & 1) != 0) {
            restore.append(kRequestAttributes);  // the barrier behind the pop
        }
    }

    for (const int signal_number : kEndingSignals) {
        install(signal_number, on_ending_signal);
    }
    for (const int signal_number : kFaults) {
        install(signal_number, on_ending_signal);
    }
    install(SIGTSTP, on_stop);
    std::atexit(restore_at_exit);
    g_previous_terminate = std::set_terminate(on_terminate);
}

HeldSignals::HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : kEndingSignals) {
        sigaddset(&held, signal_number);
    }
    sigaddset(&held, SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

HeldSignals::~HeldSignals() {
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void enter_line_mode() {
    const HeldSignals held;
    int current = g_bits.load();
    while (!g_bits.compare_exchange_weak(current, (current & ~kKeyMode) | kLineMode)) {
    }
    ::tcsetattr(g_input, TCSANOW, &g_line_modes);
}

void enter_key_mode() {
    const HeldSignals held;
    int current = g_bits.load();
    while (!g_bits.compare_exchange_weak(current, (current & ~kLineMode) | kKeyMode)) {
    }
    ::tcsetattr(g_input, TCSANOW, &g_key_modes);
}

void leave_key_mode() {
    const HeldSignals held;
    ::tcsetattr(g_input, TCSAFLUSH, &g_line_modes);
    int current = g_bits.load();
    while (!g_bits.compare_exchange_weak(current, (current & ~kKeyMode) | kLineMode)) {
    }
}

void publish(const TerminalState& state) {
    int current = g_bits.load();
    int wanted = 0;
    do {
        wanted = current & (kKeyMode | kLineMode | kGivenBack);
        wanted |= state.keyboard_flags ? kFlags : 0;
        wanted |= state.focus_reports ? kFocus : 0;
        wanted |= state.alternate_screen ? kAlternate : 0;
        if (state.reply_due) {
            // Each question asked gets its full time to be answered.
            g_reply_deadline.store(now_nanoseconds() +
                                   static_cast<std::int64_t>(kReplySeconds * 1e9));
            wanted |= kReplyDue;
        }
    } while (!g_bits.compare_exchange_weak(current, wanted));
}

std::optional<bool> take_resume() {
    if (g_continued == 0) {
        return std::nullopt;
    }
    wait_for_foreground();
    return (g_bits.fetch_and(~kGivenBack) & kGivenBack) != 0;
}

void restore_at_exit() {
    if ((g_bits.load() & (kKeyMode | kLineMode | kFlags | kFocus | kReplyDue | kAlternate)) != 0 &&
        restore_terminal()) {
        g_bits.store(0);
    }
}

}  // namespace kirbalush::posix
