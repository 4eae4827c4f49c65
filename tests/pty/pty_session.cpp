// The built game in a pseudo-terminal, with a small job-control shell.
#include "pty_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>

#include "job_shell.h"

namespace kirbalush::testing {

namespace {

// Which of the descriptors (-1: none) have something to read within the
// time. select(), not poll(): macOS's poll() does not support terminals.
std::array<bool, 2> readable(int first, int second, int timeout_ms) {
    fd_set fds;
    FD_ZERO(&fds);
    // With both descriptors absent this stays -1, so select gets a count of 0 and simply sleeps
    // for the time given.
    int highest = -1;
    for (const int fd : {first, second}) {
        if (fd >= 0) {
            FD_SET(fd, &fds);
            highest = std::max(highest, fd);
        }
    }
    // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    timeval limit{timeout_ms / 1000, static_cast<suseconds_t>(timeout_ms % 1000) * 1000};
    // A timeout and a failed select, such as one interrupted by a signal, both count as nothing to
    // read; the waiting methods try again until their deadline.
    if (::select(highest + 1, &fds, nullptr, nullptr, &limit) <= 0) {
        return {false, false};
    }
    return {first >= 0 && FD_ISSET(first, &fds), second >= 0 && FD_ISSET(second, &fds)};
}

// The shell's side of the pseudo-terminal: a session of its own, with the
// terminal as its controlling terminal and standard descriptors.
void attach_terminal(const std::string& slave_name, const TerminalOptions& options) {
    ::setsid();
    const int slave = ::open(slave_name.c_str(), O_RDWR);
    if (slave < 0) {
        ::_exit(1);
    }
    ::ioctl(slave, TIOCSCTTY, 0);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    ::ioctl(slave, TIOCSWINSZ, &size);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    ::close(slave);
}

}  // namespace

// The steady clock keeps deadlines, answer times and arrival times comparable when the wall clock
// is changed.
double PtySession::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PtySession::PtySession(const TerminalOptions& options)
    : seed_(options.seed),
      terminal_(options.kind, options.flags_left_pushed, options.ignores_alternate_screen),
      reply_delay_(options.reply_delay),
      bytes_per_second_(options.bytes_per_second),
      counted_at_(now()),
      output_to_pipe_(options.output_to_pipe) {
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
        attach_terminal(slave_name, options);
        run_job_shell(options, reports[1], commands[0], piped[1]);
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
    ShellReport started;
    if (::read(reports_, &started, sizeof started) != sizeof started ||
        started.kind != ShellReport::Started) {
        throw std::runtime_error("the game did not start");
    }
    child_ = started.value;
    modes_given_ = started.modes;
}

PtySession::~PtySession() {
    if (seed_ && ::testing::Test::HasFailure()) {
        std::cerr << "The game was kirbalush-seeded " << *seed_
                  << ": that seed plays the same field again.\n";
    }
    // status_ is still -1 while no end of the job has been reported. The negative pid reaches the
    // whole process group that child_ leads; the second kill covers child_ itself.
    if (status_ == -1 && child_ > 0) {
        ::kill(-child_, SIGKILL);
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

// Takes in all reports that are already waiting, without blocking.
void PtySession::read_reports() {
    while (readable(reports_, -1, 0)[0]) {
        ShellReport report;
        // At end of file the descriptor stays readable, so the loop has to leave here or it would
        // spin.
        if (::read(reports_, &report, sizeof report) != sizeof report) {
            return;
        }
        if (report.kind == ShellReport::Status) {
            // Stops and ends are both kept in order, but only an end sets status_, so wait_exit
            // does not take a stopped job for a finished one.
            statuses_.push_back(report.value);
            modes_left_ = report.modes;
            if (WIFEXITED(report.value) || WIFSIGNALED(report.value)) {
                status_ = report.value;
            }
        } else if (report.kind == ShellReport::Leftover) {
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

std::size_t PtySession::bytes_taken_now(int& wait_ms) {
    constexpr std::size_t kWhole = 4096;
    const double at = now();
    if (at < reading_again_at_) {
        wait_ms = static_cast<int>((reading_again_at_ - at) * 1000) + 1;
        counted_at_ = reading_again_at_;
        return 0;
    }
    if (bytes_per_second_ <= 0) {
        return kWhole;
    }
    // A line's pace, with no more than a twentieth of a second's bytes taken
    // at once, as a terminal that reads what its line delivers.
    const double most = std::max(1.0, bytes_per_second_ / 20.0);
    allowance_ = std::min(most, allowance_ + (at - counted_at_) * bytes_per_second_);
    counted_at_ = at;
    if (allowance_ < 1) {
        wait_ms = static_cast<int>((1 - allowance_) * 1000 / bytes_per_second_) + 1;
        return 0;
    }
    return std::min(kWhole, static_cast<std::size_t>(allowance_));
}

void PtySession::read_some(int timeout_ms) {
    send_due_answers();
    if (!due_answers_.empty()) {
        const double first_due = due_answers_.front().first;
        timeout_ms = std::min(timeout_ms, static_cast<int>((first_due - now()) * 1000) + 1);
    }
    int wait_ms = timeout_ms;
    const std::size_t room = bytes_taken_now(wait_ms);
    if (room == 0) {
        timeout_ms = std::min(timeout_ms, wait_ms);
    }
    const std::array<bool, 2> ready =
        readable(room == 0 ? -1 : master_, pipe_, std::max(timeout_ms, 0));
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
        const ssize_t got = ::read(master_, buffer.data(), room);
        if (got <= 0) {
            // The game has gone and the pseudo-terminal with it; avoid spinning.
            ::usleep(static_cast<useconds_t>(std::max(timeout_ms, 1)) * 1000);
        } else {
            if (bytes_per_second_ > 0) {
                allowance_ -= static_cast<double>(got);
            }
            const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
            for (const char c : bytes) {
                if (c != '\r') {
                    output_ += c;
                }
            }
            arrivals_.emplace_back(output_.size(), now());
            std::string answers = terminal_.feed(bytes);
            if (!answers.empty()) {
                due_answers_.emplace_back(now() + reply_delay_, std::move(answers));
            }
        }
    }
    read_reports();
    send_due_answers();
}

void PtySession::send_due_answers() {
    while (!due_answers_.empty() && due_answers_.front().first <= now()) {
        send(due_answers_.front().second);
        due_answers_.erase(due_answers_.begin());
    }
}

bool PtySession::wait_for(std::string_view text, double seconds, std::size_t from) {
    const double deadline = now() + seconds;
    const auto found = [&] {
        return output_.size() > from && output_.find(text, from) != std::string::npos;
    };
    while (!found()) {
        const double left = deadline - now();
        if (left <= 0) {
            return false;
        }
        // Rounded up: with 0.4 ms left the wait is 1 ms rather than 0, which would spin until the
        // deadline.
        read_some(static_cast<int>(left * 1000) + 1);
    }
    return true;
}

bool PtySession::wait_for_piped(std::string_view text, double seconds) {
    const double deadline = now() + seconds;
    while (piped_.find(text) == std::string::npos) {
        const double left = deadline - now();
        if (left <= 0) {
            return false;
        }
        read_some(static_cast<int>(left * 1000) + 1);
    }
    return true;
}

void PtySession::pump(double seconds) {
    const double deadline = now() + seconds;
    for (double left = seconds; left > 0; left = deadline - now()) {
        read_some(static_cast<int>(left * 1000) + 1);
    }
}

void PtySession::pump_frames(std::size_t count, double seconds) {
    // Counted on top of the frames already there: with 3 shown and a count of 2, the loop runs
    // until 5. It also stops at the end prompt or the deadline, so a caller may get fewer.
    const std::size_t target = frames().size() + count;
    const double deadline = now() + seconds;
    while (frames().size() < target && !end_prompt_shown() && now() < deadline) {
        read_some(20);
    }
}

// Returns the raw wait status, to be read with WIFEXITED and its kin, or -1 if the job has not
// ended in time.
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
    // Only statuses read during this call count, so an earlier stop is not reported again. 0,
    // which is no signal's number, means none came.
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

// Reaches the job's first process alone, not its group.
void PtySession::signal(int signal_number) {
    ::kill(child_, signal_number);
}

void PtySession::job(Job what) {
    // These are the letters run_commands in the job shell reads, one byte for each command.
    const char command = what == Job::Foreground ? 'f' : what == Job::Background ? 'b' : 'k';
    if (::write(commands_, &command, 1) != 1) {
        throw std::runtime_error("the shell is gone");
    }
}

termios PtySession::modes() const {
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
}

// An empty string means the shell looked and found nothing; no value means no report came in time.
// The shell may collect input for 1.5 s after the job's change, so the time given has to be longer
// than that.
std::optional<std::string> PtySession::leftover(double seconds) {
    const double deadline = now() + seconds;
    while (!leftover_ && now() < deadline) {
        read_some(20);
    }
    return leftover_;
}

void PtySession::resize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::flush_unread_output() {
    // The master's input is what the game's side wrote.
    ::tcflush(master_, TCIFLUSH);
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
        // Finds the first read that brought the output to the frame's end. With reads ending at
        // 4096 and 6000, a frame ending at 5000 gets the time of the second.
        const auto arrived = std::lower_bound(arrivals_.begin(), arrivals_.end(), frame.end,
                                              [](const std::pair<std::size_t, double>& arrival,
                                                 std::size_t end) { return arrival.first < end; });
        frame.at = arrived == arrivals_.end() ? 0 : arrived->second;
    }
    return frames;
}

bool PtySession::end_prompt_shown() const {
    return (output_to_pipe_ ? piped_ : output_).find("Игра окончена!") != std::string::npos;
}

}  // namespace kirbalush::testing
