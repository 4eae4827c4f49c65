// The POSIX terminal as the game has taken it: what it found there, what it
// has switched on since, the command it runs, and the one way of giving it
// all back, which every way out takes (the end of the game, exit(),
// std::terminate, the ending signals, a crash, a stop).
//
// Contract: everything a signal handler touches is here, and the handlers
// only call this object. The switches of the terminal's state and its way
// back are pure decisions (restore_plan.h) that it carries out with
// async-signal-safe calls. Only one terminal is taken at a time.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include "posix/posix_job_control.h"
#include "posix/posix_shell.h"
#include "posix/restore_plan.h"
#include "terminal/terminal_state.h"

namespace kirbalush::posix {

class TakenTerminal {
public:
    // Takes the terminal the keys come from on `input_fd`: waits until the
    // game runs in the foreground (a game started with `&` stops until
    // `fg`), saves the modes found then and derives the game's own from
    // them, and installs the handlers that give it back, before anything is
    // changed. `terminal_fd`: where the bytes that switch the terminal go
    // (-1: nowhere).
    TakenTerminal(int input_fd, int terminal_fd);
    // Gives the terminal back as at exit.
    ~TakenTerminal();
    TakenTerminal(const TakenTerminal&) = delete;
    TakenTerminal& operator=(const TakenTerminal&) = delete;
    TakenTerminal(TakenTerminal&&) = delete;
    TakenTerminal& operator=(TakenTerminal&&) = delete;

    // The modes as the game found them: its control characters are the
    // player's.
    const termios& found() const { return found_; }
    // The prompts' canonical mode, as the game sets it.
    const termios& canonical() const { return canonical_; }

    // Sets the input mode `state` names, writes the bytes to the terminal
    // and records the state, as one step that the handlers never see half
    // done.
    void switch_to(std::string_view bytes, const TerminalState& state);
    // What is recorded as on: after a stop that gave the terminal back, only
    // the input mode, until the resume.
    TerminalState switched_on() const { return state_of(word_.load() & kStateMask); }

    // Whether the game was continued after a stop and has not resumed since.
    bool continued() const { return continued_.raised(); }
    // After a continue: once the game runs in the foreground, with its input
    // mode set again, whether the terminal was given back before the stop.
    // A game continued in the background (`bg`) stops again here, as a
    // program does that touches the terminal from the background, until it
    // is brought to the foreground. Empty where there was no continue.
    std::optional<bool> resume();

    // A signal key that reached the game as input, acted on as the line
    // discipline would have (SignalKeyPlan).
    void act_on_signal_key(int signal_number);

    // The command the game runs, which a stop or the end kills.
    RunningCommand& running_command() { return command_; }

private:
    static constexpr int kStateMask = (1 << kStateBits) - 1;
    static constexpr int kGivenBack = 1 << kStateBits;

    // Carries out the plan for leaving `how`. Async-signal-safe.
    void give_back(Leaving how);
    void set_input_mode(InputMode mode);
    // Reads and drops input until `answers` device attributes answers are
    // in, or until `deadline` (nanoseconds on the monotonic clock).
    void discard_answers(int answers, std::int64_t deadline) const;

    static void on_ending_signal(int signal_number);
    static void on_stop(int signal_number);
    static void on_continue(int signal_number);
    static void on_terminate();
    static void at_exit();

    int input_;
    int terminal_;
    termios found_{};
    termios canonical_{};     // the prompts' line
    termios noncanonical_{};  // play's keys
    // The state's bits, and kGivenBack once a stop has given it back.
    std::atomic<int> word_{0};
    // When the answers still due are due, in nanoseconds.
    std::atomic<std::int64_t> answers_deadline_{0};
    RunningCommand command_;
    ContinueFlag continued_;
    std::terminate_handler previous_terminate_ = nullptr;
};

}  // namespace kirbalush::posix
