// The built game in a pseudo-terminal: the test plays the terminal
// (terminal_model.h), and a small job-control shell runs the game as a real
// shell would (job_shell.h).
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frames.h"
#include "terminal_model.h"
#include "terminal_options.h"

namespace kirbalush::testing {

class PtySession {
public:
    explicit PtySession(const TerminalOptions& options);
    explicit PtySession(TerminalKind kind = TerminalKind::Legacy) : PtySession(options_for(kind)) {}
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession();

    void send(std::string_view bytes);
    // Presses the key and lets it go, as the terminal sends it now.
    void tap(TestKey key) { send(terminal_.key(key)); }
    // Reads (and answers queries) until the output from `from` on holds the
    // text, or the time runs out.
    bool wait_for(std::string_view text, double seconds, std::size_t from = 0);
    // The same for what the game wrote to the pipe, with output_to_pipe.
    bool wait_for_piped(std::string_view text, double seconds);
    // Reads for the given time.
    void pump(double seconds);
    // The terminal takes none of the game's output for the given time from
    // now, as a terminal does whose link has stalled; keys still go through.
    void stop_reading_for(double seconds) { reading_again_at_ = now() + seconds; }
    // The window resized, as a player drags its edge or splits it.
    void resize(int rows, int columns);
    // Drops what the game wrote and the terminal has not read yet, as the
    // line discipline flushes the output queue when it sends a signal for a
    // key (unless NOFLSH is set).
    void flush_unread_output();
    // Reads until the game has drawn `count` more frames or ended.
    void pump_frames(std::size_t count, double seconds = 5);
    // Waits for the job to end; returns its wait status (its last
    // process's, as `$?` has it), or -1 on timeout.
    int wait_exit(double seconds);
    // Waits until the job as a whole is stopped; returns the stopping
    // signal, or 0.
    int wait_stopped(double seconds);
    // Sends a signal to the game's process alone (the script's shell, where
    // a script started it).
    void signal(int signal_number);
    void job(Job what);
    // The terminal's modes as they are now.
    termios modes() const;
    // The modes as the game left them when it last stopped or ended, before
    // the shell had the terminal back.
    termios modes_left() const { return modes_left_; }
    // The modes the shell gave the game's job: the ones to give back.
    termios modes_given() const { return modes_given_; }
    // What the shell found in the terminal's input after the game last
    // ended or stopped.
    std::optional<std::string> leftover(double seconds);

    // Everything written to the terminal, carriage returns removed.
    const std::string& output() const { return output_; }
    // What the game wrote to the pipe, with output_to_pipe.
    const std::string& piped() const { return piped_; }
    void close_pipe();
    // The complete frames so far, each with the time its last byte arrived.
    std::vector<Frame> frames() const;
    bool end_prompt_shown() const;
    // The terminal, as the game has left it so far.
    const TerminalModel& terminal() const { return terminal_; }
    // The main screen's stack of keyboard flags, oldest first.
    const std::vector<int>& flags_stack() const { return terminal_.main_flags(); }
    bool flags_in_effect() const { return terminal_.flags_in_effect(); }
    bool flags_left() const { return terminal_.flags_left(); }
    bool on_alternate_screen() const { return terminal_.on_alternate_screen(); }
    // When output arrived: the output's size after each read, with the time.
    const std::vector<std::pair<std::size_t, double>>& arrivals() const { return arrivals_; }
    static double now();

private:
    static TerminalOptions options_for(TerminalKind kind) {
        TerminalOptions options;
        options.kind = kind;
        return options;
    }
    void read_reports();
    void read_some(int timeout_ms);
    // How many bytes the terminal takes from the game now, and in how many
    // milliseconds it takes the next when that is none.
    std::size_t bytes_taken_now(int& wait_ms);
    void send_due_answers();

    std::optional<std::uint32_t> seed_;
    TerminalModel terminal_;
    double reply_delay_;
    // The reader's pace: bytes a second (0: as fast as they come), the
    // bytes it may take now, and when it last counted them.
    int bytes_per_second_ = 0;
    double allowance_ = 0;
    double counted_at_ = 0;
    double reading_again_at_ = 0;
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
    std::vector<std::pair<std::size_t, double>> arrivals_;
    std::vector<std::pair<double, std::string>> due_answers_;
};

}  // namespace kirbalush::testing
