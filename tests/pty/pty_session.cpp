// The built game in a pseudo-terminal, with a small job-control shell.
#include "pty_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "console/escapes.h"
#include "terminal/protocol.h"

namespace kirbalush::testing {

// One message from the shell to the test; small enough to arrive whole.
struct PtySession::Report {
    enum Kind : int { Started, Status, Leftover } kind = Started;
    int value = 0;    // the game's pid, its wait status, or the leftover's length
    termios modes{};  // the modes given to the game, or with a status: as it left them
    std::array<char, 240> bytes{};
};

namespace {

// Which of the descriptors (-1: none) have something to read within the
// time. select(), not poll(): macOS's poll() does not support terminals.
std::array<bool, 2> readable(int first, int second, int timeout_ms) {
    fd_set fds;
    FD_ZERO(&fds);
    int highest = -1;
    for (const int fd : {first, second}) {
        if (fd >= 0) {
            FD_SET(fd, &fds);
            highest = std::max(highest, fd);
        }
    }
    timeval limit{timeout_ms / 1000, static_cast<suseconds_t>(timeout_ms % 1000) * 1000};
    if (::select(highest + 1, &fds, nullptr, nullptr, &limit) <= 0) {
        return {false, false};
    }
    return {first >= 0 && FD_ISSET(first, &fds), second >= 0 && FD_ISSET(second, &fds)};
}

bool readable(int fd, int timeout_ms) {
    return readable(fd, -1, timeout_ms)[0];
}

void write_exactly(int fd, const void* data, std::size_t size) {
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::_exit(1);
    }
}

}  // namespace

double PtySession::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PtySession::PtySession(const TerminalOptions& options)
    : seed_(options.seed),
      kind_(options.kind),
      reply_delay_(options.reply_delay),
      output_to_pipe_(options.output_to_pipe) {
    if (options.flags_left_pushed != 0) {
        flags_stacks_[0].push_back(options.flags_left_pushed);
        flags_found_ = flags_stacks_[0];
    }
    // A pseudo-terminal by the plain POSIX calls, so the tests build on
    // every POSIX system.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const std::string slave_name = ::ptsname(master_);
    int reports[2];
    int commands[2];
    int piped[2] = {-1, -1};
    if (::pipe(reports) != 0 || ::pipe(commands) != 0 ||
        (options.output_to_pipe && ::pipe(piped) != 0)) {
        throw std::runtime_error("pipe failed");
    }
#ifdef F_SETPIPE_SZ
    if (options.output_pipe_capacity > 0 &&
        ::fcntl(piped[1], F_SETPIPE_SZ, options.output_pipe_capacity) < 0) {
        throw std::runtime_error("the pipe's capacity cannot be set");
    }
#endif
    const pid_t shell = ::fork();
    if (shell < 0) {
        throw std::runtime_error("fork failed");
    }
    if (shell == 0) {
        ::close(master_);
        ::close(reports[0]);
        ::close(commands[1]);
        if (piped[0] >= 0) {
            ::close(piped[0]);
        }
        ::setsid();
        const int slave = ::open(slave_name.c_str(), O_RDWR);
        if (slave < 0) {
            ::_exit(1);
        }
        ::ioctl(slave, TIOCSCTTY, 0);
        winsize size{};
        size.ws_row = 30;
        size.ws_col = 80;
        ::ioctl(slave, TIOCSWINSZ, &size);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::close(slave);
        reports_ = reports[1];
        commands_ = commands[0];
        run_shell(options, piped[1]);
    }
    shell_ = shell;
    ::close(reports[1]);
    ::close(commands[0]);
    reports_ = reports[0];
    commands_ = commands[1];
    if (piped[1] >= 0) {
        ::close(piped[1]);
        pipe_ = piped[0];
    }
    Report started;
    if (::read(reports_, &started, sizeof started) != sizeof started ||
        started.kind != Report::Started) {
        throw std::runtime_error("the game did not start");
    }
    child_ = started.value;
    modes_given_ = started.modes;
}

// Plays the part of a job-control shell: the game runs in a process group of
// its own in the foreground, with its parent in the same session (stop
// signals to an orphaned process group would be discarded). When the game
// stops, the shell takes the terminal back with its own modes, as bash does;
// every change of the game's state is reported to the test.
void PtySession::run_shell(const TerminalOptions& options, int pipe_write) {
    if (options.term != nullptr) {
        ::setenv("TERM", options.term, 1);
    } else {
        ::unsetenv("TERM");
    }
    // A UTF-8 terminal, whatever locale the tests were started in.
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    if (!options.path.empty()) {
        ::setenv("PATH", options.path.c_str(), 1);
    }
    if (!options.path_first.empty()) {
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (options.path_first + ":" + (path != nullptr ? path : "")).c_str(), 1);
    }
    // As an interactive shell: the keys that signal the foreground job do
    // not end the shell when it is the foreground itself.
    for (const int signal_number : {SIGTTOU, SIGINT, SIGQUIT}) {
        ::signal(signal_number, SIG_IGN);
    }
    if (options.modes_left_by_before != nullptr) {
        termios left{};
        ::tcgetattr(STDIN_FILENO, &left);
        options.modes_left_by_before(left);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &left);
    }
    termios own_modes{};
    ::tcgetattr(STDIN_FILENO, &own_modes);
    // While the shell reads a command line, as readline has it.
    termios editing = own_modes;
    editing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    editing.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR);
    editing.c_cc[VMIN] = 1;
    editing.c_cc[VTIME] = 0;
    const bool job_control = !options.new_session;
    const bool foreground = job_control && !options.start_in_background;
    if (options.start_in_background) {
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
    }

    const pid_t game = ::fork();
    if (game == 0) {
        if (job_control) {
            ::setpgid(0, 0);
        } else {
            ::setsid();
        }
        if (foreground) {
            ::tcsetpgrp(STDIN_FILENO, ::getpid());
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int signal_number : {SIGTTOU, SIGPIPE, SIGINT, SIGQUIT}) {
            ::signal(signal_number, SIG_DFL);
        }
        ::close(reports_);
        ::close(commands_);
        if (pipe_write >= 0) {
            ::dup2(pipe_write, STDOUT_FILENO);
            ::close(pipe_write);
        }
        if (options.nonblocking_input) {
            ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        }
        for (const std::string& entry : options.environment) {
            const std::size_t equals = entry.find('=');
            ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        if (options.seed) {
            const std::string seed = std::to_string(*options.seed);
            ::execl(KIRBALUSH_SEEDED_BINARY, KIRBALUSH_SEEDED_BINARY, seed.c_str(),
                    static_cast<char*>(nullptr));
        } else {
            ::execl(KIRBALUSH_BINARY, KIRBALUSH_BINARY, static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    if (pipe_write >= 0) {
        ::close(pipe_write);
    }
    if (job_control) {
        ::setpgid(game, game);
    }
    if (foreground) {
        ::tcsetpgrp(STDIN_FILENO, game);
    }
    Report report;
    report.value = game;
    report.modes = own_modes;
    write_exactly(reports_, &report, sizeof report);

    // Whatever is still on its way to the terminal's input is what the shell
    // would read as the player's next command.
    const auto report_leftover = [&] {
        termios raw = own_modes;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        termios before{};
        ::tcgetattr(STDIN_FILENO, &before);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        Report leftover;
        leftover.kind = Report::Leftover;
        const double until = now() + 1.5;
        for (double left = 1.5; left > 0; left = until - now()) {
            if (!readable(STDIN_FILENO, static_cast<int>(left * 1000) + 1)) {
                continue;
            }
            const std::size_t room =
                leftover.bytes.size() - static_cast<std::size_t>(leftover.value);
            const ssize_t got =
                ::read(STDIN_FILENO, leftover.bytes.data() + leftover.value, room == 0 ? 1 : room);
            if (got <= 0 || room == 0) {
                break;
            }
            leftover.value += static_cast<int>(got);
        }
        ::tcsetattr(STDIN_FILENO, TCSANOW, &before);
        write_exactly(reports_, &leftover, sizeof leftover);
    };

    while (true) {
        if (readable(commands_, 10)) {
            char what = 0;
            if (::read(commands_, &what, 1) != 1) {
                ::_exit(1);
            }
            if (what == 'f') {
                if (options.start_in_background) {
                    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &own_modes);
                }
                ::tcsetpgrp(STDIN_FILENO, game);
                ::kill(-game, SIGCONT);
            } else if (what == 'b') {
                ::kill(-game, SIGCONT);
            } else if (what == 'k') {
                // What bash does for `kill %1` on a stopped job.
                ::kill(-game, SIGTERM);
                ::kill(-game, SIGCONT);
            }
        }
        int status = 0;
        const pid_t changed = ::waitpid(game, &status, WNOHANG | WUNTRACED);
        if (changed != game) {
            continue;
        }
        report.kind = Report::Status;
        report.value = status;
        ::tcgetattr(STDIN_FILENO, &report.modes);
        write_exactly(reports_, &report, sizeof report);
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        // Like bash: a job that stopped or was killed gets the shell's own
        // modes back; one that exited leaves its modes to the shell.
        if (WIFSTOPPED(status) || WIFSIGNALED(status)) {
            ::tcsetattr(STDIN_FILENO, TCSADRAIN, &own_modes);
        }
        if (options.read_leftover) {
            report_leftover();
        }
        if (WIFSTOPPED(status) && options.start_in_background) {
            ::tcsetattr(STDIN_FILENO, TCSADRAIN, &editing);
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            break;
        }
    }
    ::_exit(0);
}

PtySession::~PtySession() {
    if (seed_ && ::testing::Test::HasFailure()) {
        std::cerr << "The game was kirbalush-seeded " << *seed_
                  << ": that seed plays the same field again.\n";
    }
    if (status_ == -1 && child_ > 0) {
        ::kill(child_, SIGKILL);
    }
    ::close(commands_);
    if (shell_ > 0) {
        ::kill(shell_, SIGKILL);
        ::waitpid(shell_, nullptr, 0);
    }
    ::close(reports_);
    close_pipe();
    if (master_ >= 0) {
        ::close(master_);
    }
}

void PtySession::read_reports() {
    while (true) {
        if (!readable(reports_, 0)) {
            return;
        }
        Report report;
        if (::read(reports_, &report, sizeof report) != sizeof report) {
            return;
        }
        if (report.kind == Report::Status) {
            statuses_.push_back(report.value);
            modes_left_ = report.modes;
            if (WIFEXITED(report.value) || WIFSIGNALED(report.value)) {
                status_ = report.value;
            }
        } else if (report.kind == Report::Leftover) {
            leftover_ = std::string(report.bytes.data(), static_cast<std::size_t>(report.value));
        }
    }
}

void PtySession::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(master_, bytes.data(), bytes.size());
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PtySession::read_some(int timeout_ms) {
    send_due_answers();
    if (!due_answers_.empty()) {
        const double first_due = due_answers_.front().first;
        timeout_ms = std::min(timeout_ms, static_cast<int>((first_due - now()) * 1000) + 1);
    }
    const std::array<bool, 2> ready = readable(master_, pipe_, std::max(timeout_ms, 0));
    std::array<char, 4096> buffer{};
    if (ready[1]) {
        const ssize_t got = ::read(pipe_, buffer.data(), buffer.size());
        if (got > 0) {
            piped_.append(buffer.data(), static_cast<std::size_t>(got));
        } else {
            close_pipe();
        }
    }
    if (ready[0]) {
        const ssize_t got = ::read(master_, buffer.data(), buffer.size());
        if (got <= 0) {
            // The game has gone and the pseudo-terminal with it; avoid spinning.
            ::usleep(static_cast<useconds_t>(std::max(timeout_ms, 1)) * 1000);
        } else {
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[static_cast<std::size_t>(i)] != '\r') {
                    output_ += buffer[static_cast<std::size_t>(i)];
                }
            }
            arrivals_.emplace_back(output_.size(), now());
            answer_queries();
        }
    }
    read_reports();
    send_due_answers();
}

void PtySession::answer_queries() {
    while (true) {
        std::size_t first = std::string::npos;
        std::string_view found;
        for (const std::string_view sequence :
             {kQueryFlags, kRequestAttributes, kPushFlags, kSetFlags, kPopFlags,
              kEnterAlternateScreen, kLeaveAlternateScreen}) {
            const std::size_t at = output_.find(sequence, answered_up_to_);
            if (at < first) {
                first = at;
                found = sequence;
            }
        }
        if (first == std::string::npos) {
            return;
        }
        answered_up_to_ = first + found.size();
        std::string answer;
        if (found == kPushFlags) {
            screen_flags().push_back(15);
        } else if (found == kSetFlags) {
            if (!screen_flags().empty()) {
                screen_flags().back() = 15;
            }
        } else if (found == kPopFlags) {
            if (!screen_flags().empty()) {
                screen_flags().pop_back();
            }
        } else if (found == kEnterAlternateScreen || found == kLeaveAlternateScreen) {
            alternate_ = found == kEnterAlternateScreen;
        } else if (found == kQueryFlags) {
            if (kind_ == TerminalKind::Protocol) {
                answer = screen_flags().empty()
                             ? "\x1b[?0u"
                             : "\x1b[?" + std::to_string(screen_flags().back()) + "u";
            } else if (kind_ == TerminalKind::PartialProtocol) {
                answer = "\x1b[?0u";
            }
        } else if (kind_ != TerminalKind::Silent) {
            answer = kind_ == TerminalKind::Legacy ? "\x1b[?64;1;2;6;22c" : "\x1b[?62;22c";
        }
        if (!answer.empty()) {
            due_answers_.emplace_back(now() + reply_delay_, answer);
        }
    }
}

void PtySession::send_due_answers() {
    while (!due_answers_.empty() && due_answers_.front().first <= now()) {
        send(due_answers_.front().second);
        due_answers_.erase(due_answers_.begin());
    }
}

bool PtySession::wait_for(std::string_view text, double seconds, std::size_t from) {
    const double deadline = now() + seconds;
    while (true) {
        if (output_.size() > from && output_.find(text, from) != std::string::npos) {
            return true;
        }
        const double left = deadline - now();
        if (left <= 0) {
            return false;
        }
        read_some(static_cast<int>(left * 1000) + 1);
    }
}

void PtySession::pump(double seconds) {
    const double deadline = now() + seconds;
    for (double left = seconds; left > 0; left = deadline - now()) {
        read_some(static_cast<int>(left * 1000) + 1);
    }
}

void PtySession::pump_frames(std::size_t count, double seconds) {
    const std::size_t target = frames().size() + count;
    const double deadline = now() + seconds;
    while (frames().size() < target && !end_prompt_shown() && now() < deadline) {
        read_some(20);
    }
}

int PtySession::wait_exit(double seconds) {
    const double deadline = now() + seconds;
    while (status_ == -1 && now() < deadline) {
        read_some(20);
    }
    // Whatever the game wrote last is still in the pseudo-terminal.
    for (int i = 0; i < 5; ++i) {
        read_some(10);
    }
    return status_;
}

int PtySession::wait_stopped(double seconds) {
    const std::size_t seen = statuses_.size();
    const double deadline = now() + seconds;
    while (now() < deadline) {
        read_some(20);
        for (std::size_t i = seen; i < statuses_.size(); ++i) {
            if (WIFSTOPPED(statuses_[i])) {
                return WSTOPSIG(statuses_[i]);
            }
        }
    }
    return 0;
}

void PtySession::signal(int signal_number) {
    ::kill(child_, signal_number);
}

void PtySession::job(Job what) {
    const char command = what == Job::Foreground ? 'f' : what == Job::Background ? 'b' : 'k';
    if (::write(commands_, &command, 1) != 1) {
        throw std::runtime_error("the shell is gone");
    }
}

termios PtySession::modes_left() const {
    return modes_left_;
}

termios PtySession::modes() const {
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
}

std::optional<std::string> PtySession::leftover(double seconds) {
    const double deadline = now() + seconds;
    while (!leftover_ && now() < deadline) {
        read_some(20);
    }
    return leftover_;
}

void PtySession::close_pipe() {
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
}

std::vector<Frame> PtySession::frames() const {
    std::vector<Frame> frames = frames_in(output_to_pipe_ ? piped_ : output_);
    for (Frame& frame : frames) {
        const auto arrived = std::lower_bound(arrivals_.begin(), arrivals_.end(), frame.end,
                                              [](const std::pair<std::size_t, double>& arrival,
                                                 std::size_t end) { return arrival.first < end; });
        frame.at = arrived == arrivals_.end() ? 0 : arrived->second;
    }
    return frames;
}

bool PtySession::end_prompt_shown() const {
    return output_.find("Игра окончена!") != std::string::npos;
}

}  // namespace kirbalush::testing
