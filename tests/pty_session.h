// The built game in a pseudo-terminal, with the test acting as the terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kirbalush::testing {

enum class TerminalKind {
    Protocol,  // answers the keyboard-protocol query: release events available
    Legacy,    // answers only the device-attributes request, like xterm
    Silent,    // answers nothing at all
};

class PtySession {
public:
    // `path_first` is put ahead of PATH, to stand in for the clear command.
    explicit PtySession(TerminalKind kind, const std::string& path_first = "");
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession();

    void send(std::string_view bytes);
    // Reads (and answers queries) until the output from `from` on holds the
    // text, or the time runs out.
    bool wait_for(std::string_view text, double seconds, std::size_t from = 0);
    // Reads for the given time.
    void pump(double seconds);
    // Waits for the game to end; returns its wait status, or -1 on timeout.
    int wait_exit(double seconds);
    // Waits until the game is stopped (suspended).
    bool wait_stopped(double seconds);
    void signal(int signal_number);
    termios modes() const;
    void set_modes(const termios& modes);

    // Everything the game wrote, carriage returns removed.
    const std::string& output() const { return output_; }
    // The field rows of every complete frame so far, colours stripped.
    std::vector<std::vector<std::string>> frames() const;

private:
    [[noreturn]] static void run_shell(int reports, const std::string& path_first);
    std::optional<int> next_report();
    void read_some(int timeout_ms);
    void answer_queries();

    TerminalKind kind_;
    pid_t shell_ = -1;
    pid_t child_ = -1;
    int reports_ = -1;
    int master_ = -1;
    int status_ = -1;
    std::string output_;
    std::size_t answered_up_to_ = 0;
};

// Where the anteater's "^" stands in a frame's rows, or (-1, -1).
std::pair<int, int> anteater_in(const std::vector<std::string>& rows);

}  // namespace kirbalush::testing
