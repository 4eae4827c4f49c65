// The built game in a pseudo-terminal: the test plays the terminal, and a
// small job-control shell runs the game as a real shell would.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frames.h"

namespace kirbalush::testing {

enum class TerminalKind {
    Protocol,         // speaks the keyboard protocol: flags, release events
    PartialProtocol,  // answers the flags query, but takes no flags pushed
    Legacy,           // answers only the device attributes request, like xterm
    Silent,           // answers nothing at all
};

struct TerminalOptions {
    TerminalKind kind = TerminalKind::Legacy;
    // How long the terminal takes to answer a query.
    double reply_delay = 0;
    // Put ahead of PATH, to stand in for commands such as clear.
    std::string path_first;
    // PATH itself, where not empty.
    std::string path;
    // TERM, or none at all.
    const char* term = "xterm-256color";
    // Standard input left non-blocking, as a previous program may leave it.
    bool nonblocking_input = false;
    // Standard output to a pipe the test reads, not to the terminal.
    bool output_to_pipe = false;
    // After the game, the shell reads what is left in the terminal's input.
    bool read_leftover = false;
};

// What the shell does with the game's job, as after `bg`, `fg` or `kill %1`.
enum class Job { Background, Foreground, Kill };

class PtySession {
public:
    explicit PtySession(const TerminalOptions& options);
    explicit PtySession(TerminalKind kind = TerminalKind::Legacy) : PtySession(options_for(kind)) {}
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession();

    void send(std::string_view bytes);
    // Reads (and answers queries) until the output from `from` on holds the
    // text, or the time runs out.
    bool wait_for(std::string_view text, double seconds, std::size_t from = 0);
    // Reads for the given time.
    void pump(double seconds);
    // Reads until the game has drawn `count` more frames or ended.
    void pump_frames(std::size_t count, double seconds = 5);
    // Waits for the game to end; returns its wait status, or -1 on timeout.
    int wait_exit(double seconds);
    // Waits until the game is stopped; returns the stopping signal, or 0.
    int wait_stopped(double seconds);
    // Sends a signal to the game's process alone.
    void signal(int signal_number);
    void job(Job what);
    // The terminal's modes as they are now.
    termios modes() const;
    // The modes as the game left them when it last stopped or ended, before
    // the shell had the terminal back.
    termios modes_left() const;
    // What the shell found in the terminal's input after the game ended.
    std::optional<std::string> leftover(double seconds);

    // Everything the game wrote to the terminal, carriage returns removed.
    const std::string& output() const { return output_; }
    // What the game wrote to the pipe, with output_to_pipe.
    const std::string& piped() const { return piped_; }
    void close_pipe();
    // The complete frames so far, each with the time its last byte arrived.
    std::vector<Frame> frames() const;
    bool end_prompt_shown() const;
    // Whether keyboard flags are pushed on the screen shown now, or on
    // either screen.
    bool flags_in_effect() const { return flags_pushed_[alternate_ ? 1 : 0]; }
    bool flags_left() const { return flags_pushed_[0] || flags_pushed_[1]; }
    bool on_alternate_screen() const { return alternate_; }
    static double now();

private:
    struct Report;
    static TerminalOptions options_for(TerminalKind kind) {
        TerminalOptions options;
        options.kind = kind;
        return options;
    }
    [[noreturn]] void run_shell(const TerminalOptions& options, int pipe_write);
    void read_reports();
    void read_some(int timeout_ms);
    void answer_queries();
    void send_due_answers();

    TerminalKind kind_;
    double reply_delay_;
    pid_t shell_ = -1;
    pid_t child_ = -1;
    int master_ = -1;
    int reports_ = -1;
    int commands_ = -1;
    int pipe_ = -1;
    bool output_to_pipe_ = false;
    std::vector<int> statuses_;
    termios modes_left_{};
    std::optional<std::string> leftover_;
    int status_ = -1;
    std::string output_;
    std::string piped_;
    std::vector<std::pair<std::size_t, double>> arrivals_;  // output size after each read
    std::size_t answered_up_to_ = 0;
    // Like kitty, the terminal keeps keyboard flags for each screen.
    std::array<bool, 2> flags_pushed_{};
    bool alternate_ = false;
    std::vector<std::pair<double, std::string>> due_answers_;
};

}  // namespace kirbalush::testing
