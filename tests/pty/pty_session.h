// The built game in a pseudo-terminal: the test plays the terminal, and a
// small job-control shell runs the game as a real shell would.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <array>
#include <cstdint>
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

// A field to play as long as a test likes: no wall in row 10 or column 15,
// where the anteater starts, and one ant at (0, 0), where no escape line ever
// takes it, so the game ends only by Q.
inline constexpr std::uint32_t kLastingField = 200;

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
    // That pipe's capacity in bytes, where not 0 and the system can set it: a
    // small pipe the test stops reading fills within a few frames, as the
    // output to a stalled connection does.
    int output_pipe_capacity = 0;
    // After the game ends or stops, the shell reads what is left in the
    // terminal's input.
    bool read_leftover = false;
    // NAME=value entries added to the game's environment, over the shell's.
    std::vector<std::string> environment;
    // The modes a previous program left the terminal in (as `stty` would).
    void (*modes_left_by_before)(termios&) = nullptr;
    // Keyboard-protocol flags a previous program pushed and never popped.
    int flags_left_pushed = 0;
    // Started with `&`: the shell keeps the terminal, in its line editor's
    // modes, until `fg` gives it its own modes back and the game the
    // terminal.
    bool start_in_background = false;
    // The game in a session of its own: the terminal is its standard input
    // and output but not its controlling terminal.
    bool new_session = false;
    // Plays the tests' build of the game with chance seeded by this, a known
    // field; none plays the game as shipped, on a field of its own.
    std::optional<std::uint32_t> seed = kLastingField;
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
    // The modes the shell gave the game's job: the ones to give back.
    termios modes_given() const { return modes_given_; }
    // The keyboard-protocol flags on the terminal's stack, oldest first.
    // The main screen's stack of keyboard flags.
    const std::vector<int>& flags_stack() const { return flags_stacks_[0]; }
    // What the shell found in the terminal's input after the game last
    // ended or stopped.
    std::optional<std::string> leftover(double seconds);

    // Everything the game wrote to the terminal, carriage returns removed.
    const std::string& output() const { return output_; }
    // What the game wrote to the pipe, with output_to_pipe.
    const std::string& piped() const { return piped_; }
    void close_pipe();
    // The complete frames so far, each with the time its last byte arrived.
    std::vector<Frame> frames() const;
    bool end_prompt_shown() const;
    // Whether keyboard flags are in effect on the screen shown now.
    bool flags_in_effect() const {
        const std::vector<int>& stack = flags_stacks_[alternate_ ? 1 : 0];
        return !stack.empty() && stack.back() != 0;
    }
    // Whether the game left flags on either screen's stack.
    bool flags_left() const {
        return flags_stacks_[0] != flags_found_ || !flags_stacks_[1].empty();
    }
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

    std::optional<std::uint32_t> seed_;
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
    termios modes_given_{};
    std::optional<std::string> leftover_;
    int status_ = -1;
    std::string output_;
    std::string piped_;
    std::vector<std::pair<std::size_t, double>> arrivals_;  // output size after each read
    std::size_t answered_up_to_ = 0;
    // Like kitty, the terminal keeps a stack of keyboard flags for each
    // screen: the main one's, then the alternate one's.
    std::array<std::vector<int>, 2> flags_stacks_;
    std::vector<int> flags_found_;  // on the main screen, left by a program before
    bool alternate_ = false;
    std::vector<int>& screen_flags() { return flags_stacks_[alternate_ ? 1 : 0]; }
    std::vector<std::pair<double, std::string>> due_answers_;
};

}  // namespace kirbalush::testing
