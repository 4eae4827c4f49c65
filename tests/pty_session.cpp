// The built game in a pseudo-terminal, with the test acting as the terminal.
#include "pty_session.h"

#include "platform/escapes.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace kirbalush::testing {

namespace {

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PtySession::PtySession(TerminalKind kind, const std::string& path_first) : kind_(kind) {
    int reports[2];
    if (::pipe(reports) != 0) {
        throw std::runtime_error("pipe failed");
    }
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 80;
    const pid_t shell = ::forkpty(&master_, nullptr, nullptr, &size);
    if (shell < 0) {
        throw std::runtime_error("forkpty failed");
    }
    // run_shell never returns, so only the test's process goes on to the code below.
    if (shell == 0) {
        run_shell(reports[1], path_first);
    }
    shell_ = shell;
    ::close(reports[1]);
    reports_ = reports[0];
    // Blocks until the shell has sent the game's pid, which comes ahead of any status. The test's
    // copy of the write end is closed by now, so a shell that dies early gives end of file here
    // instead of a hang.
    if (::read(reports_, &child_, sizeof child_) != sizeof child_) {
        throw std::runtime_error("the game did not start");
    }
}

// Plays the part of a job-control shell: the game runs in a process group of
// its own in the foreground, with a parent in the same session, as under a
// real shell (a stop signal to an orphaned group would be discarded). Every
// change of the game's state is reported to the test through `reports`.
void PtySession::run_shell(int reports, const std::string& path_first) {
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    if (!path_first.empty()) {
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (path_first + ":" + (path != nullptr ? path : "")).c_str(), 1);
    }
    ::signal(SIGTTOU, SIG_IGN);
    // Both processes set the game's group and put it in the foreground, so the outcome is the same
    // whichever runs first. SIGTTOU is ignored meanwhile, because tcsetpgrp from a background
    // group would otherwise stop its caller.
    const pid_t game = ::fork();
    // An ignored signal stays ignored across exec, hence the return to the default for SIGTTOU. If
    // exec fails, the test still gets a pid, followed by an exit status of 127.
    if (game == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        ::close(reports);
        ::execl(KIRBALUSH_BINARY, KIRBALUSH_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(game, game);
    ::tcsetpgrp(STDIN_FILENO, game);
    if (::write(reports, &game, sizeof game) != sizeof game) {
        ::_exit(1);
    }
    while (true) {
        int status = 0;
        // WUNTRACED makes waitpid return for a stop as well as for the end; a stop is reported and
        // the loop goes on waiting.
        if (::waitpid(game, &status, WUNTRACED) != game) {
            ::_exit(1);
        }
        if (::write(reports, &status, sizeof status) != sizeof status) {
            ::_exit(1);
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            ::_exit(0);
        }
    }
}

PtySession::~PtySession() {
    // A status of -1 means wait_exit has seen no end yet. The game has to be killed before the
    // shell is waited for, since the shell leaves only after the game has ended.
    if (status_ == -1 && child_ > 0) {
        ::kill(child_, SIGKILL);
    }
    if (shell_ > 0) {
        ::waitpid(shell_, nullptr, 0);
    }
    ::close(reports_);
    if (master_ >= 0) {
        ::close(master_);
    }
}

// Never waits: the poll has a timeout of zero. Once the shell has gone, the closed pipe reads as
// end of file and also counts as no report.
std::optional<int> PtySession::next_report() {
    pollfd fd{reports_, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0) {
        return std::nullopt;
    }
    int status = 0;
    if (::read(reports_, &status, sizeof status) != sizeof status) {
        return std::nullopt;
    }
    return status;
}

void PtySession::send(std::string_view bytes) {
    // A write may take only part of the bytes, so the rest is sent in further rounds; an error
    // drops what is left.
    while (!bytes.empty()) {
        const ssize_t written = ::write(master_, bytes.data(), bytes.size());
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PtySession::read_some(int timeout_ms) {
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, timeout_ms) <= 0) {
        return;
    }
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(master_, buffer.data(), buffer.size());
    if (got <= 0) {
        // The game has gone and the pseudo-terminal with it; avoid spinning.
        ::usleep(static_cast<useconds_t>(timeout_ms) * 1000);
        return;
    }
    for (ssize_t i = 0; i < got; ++i) {
        // The terminal can turn each newline into "\r\n"; without the "\r", rows split cleanly at
        // '\n'.
        if (buffer[static_cast<std::size_t>(i)] != '\r') {
            output_ += buffer[static_cast<std::size_t>(i)];
        }
    }
    answer_queries();
}

void PtySession::answer_queries() {
    struct Query {
        std::string_view asked;
        std::string_view protocol_answer;
        std::string_view legacy_answer;
    };
    static constexpr Query kQueries[] = {
        {"\x1b[?u", "\x1b[?0u", ""},
        {"\x1b[?2026$p", "\x1b[?2026;2$y", "\x1b[?2026;0$y"},
        {"\x1b[c", "\x1b[?62;22c", "\x1b[?64;1;2;6;22c"},
    };
    while (true) {
        std::size_t first = std::string::npos;
        const Query* found = nullptr;
        for (const Query& query : kQueries) {
            // A query that is absent gives npos, which is never less than `first`, so the earliest
            // query present wins. One cut in half by a read is found on a later call, as
            // `answered_up_to_` has not passed it.
            const std::size_t at = output_.find(query.asked, answered_up_to_);
            if (at < first) {
                first = at;
                found = &query;
            }
        }
        if (found == nullptr) {
            return;
        }
        // Moves on for a silent terminal too; otherwise the same query would be found again
        // forever.
        answered_up_to_ = first + found->asked.size();
        if (kind_ == TerminalKind::Protocol) {
            send(found->protocol_answer);
        } else if (kind_ == TerminalKind::Legacy) {
            send(found->legacy_answer);
        }
    }
}

bool PtySession::wait_for(std::string_view text, double seconds, std::size_t from) {
    const double deadline = seconds_now() + seconds;
    while (true) {
        // Looks before reading, so text already received counts even with no time left.
        if (output_.size() > from && output_.find(text, from) != std::string::npos) {
            return true;
        }
        const double left = deadline - seconds_now();
        if (left <= 0) {
            return false;
        }
        // The added millisecond makes up for the cut fraction: 0.0004 s left becomes 1 ms, not a
        // poll that returns at once.
        read_some(static_cast<int>(left * 1000) + 1);
    }
}

void PtySession::pump(double seconds) {
    const double deadline = seconds_now() + seconds;
    for (double left = seconds; left > 0; left = deadline - seconds_now()) {
        read_some(static_cast<int>(left * 1000) + 1);
    }
}

int PtySession::wait_exit(double seconds) {
    const double deadline = seconds_now() + seconds;
    while (status_ == -1 && seconds_now() < deadline) {
        // A stop reported in the meantime is taken from the pipe and passed over.
        if (const auto status = next_report(); status && !WIFSTOPPED(*status)) {
            status_ = *status;
            break;
        }
        // Reading between checks also keeps the game from blocking on a full terminal buffer.
        read_some(20);
    }
    // Whatever the game wrote last is still in the pseudo-terminal.
    for (int i = 0; i < 5; ++i) {
        read_some(10);
    }
    // This is the raw wait status, to be taken apart with WIFEXITED and its kin: death by SIGKILL
    // gives 9, an exit with code 1 gives 256.
    return status_;
}

bool PtySession::wait_stopped(double seconds) {
    const double deadline = seconds_now() + seconds;
    while (seconds_now() < deadline) {
        if (const auto status = next_report(); status && WIFSTOPPED(*status)) {
            return true;
        }
        read_some(20);
    }
    return false;
}

void PtySession::signal(int signal_number) {
    ::kill(child_, signal_number);
}

termios PtySession::modes() const {
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
}

void PtySession::set_modes(const termios& modes) {
    ::tcsetattr(master_, TCSANOW, &modes);
}

std::vector<std::vector<std::string>> PtySession::frames() const {
    std::vector<std::vector<std::string>> frames;
    const std::string_view out = output_;
    constexpr std::string_view kTimer = "Таймер ловушки";
    std::size_t start = out.find("\x1b[?2026h");
    while (start != std::string_view::npos) {
        // A chunk runs from one start of a synchronized update to the next, or to the end of the
        // output. Chunks without the timer's label are passed over.
        const std::size_t next = out.find("\x1b[?2026h", start + 1);
        const std::string_view chunk =
            out.substr(start, next == std::string_view::npos ? out.npos : next - start);
        if (chunk.find(kTimer) != std::string_view::npos) {
            std::vector<std::string> rows;
            const std::string plain = without_escape_sequences(chunk);
            std::size_t line_start = 0;
            // Takes at most the first 20 lines; text after the last newline is not counted as a
            // row.
            while (rows.size() < 20) {
                const std::size_t end = plain.find('\n', line_start);
                if (end == std::string::npos) {
                    break;
                }
                rows.push_back(plain.substr(line_start, end - line_start));
                line_start = end + 1;
            }
            frames.push_back(rows);
        }
        start = next;
    }
    return frames;
}

// Scans from the top and takes the first "^" it meets: rows ".." and ".^" give (1, 1). x is a byte
// offset within the row.
std::pair<int, int> anteater_in(const std::vector<std::string>& rows) {
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const std::size_t x = rows[y].find('^');
        if (x != std::string::npos) {
            return {static_cast<int>(x), static_cast<int>(y)};
        }
    }
    return {-1, -1};
}

}  // namespace kirbalush::testing
