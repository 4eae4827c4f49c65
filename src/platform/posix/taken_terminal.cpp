// The POSIX terminal as the game has taken it, and given back.
#include "posix/taken_terminal.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <cstdlib>

#include "posix/posix_clock.h"
#include "posix/posix_input.h"
#include "posix/posix_modes.h"
#include "posix/posix_output.h"
#include "posix/posix_signals.h"
#include "terminal/answer_scanner.h"
#include "terminal/key_modes.h"

namespace kirbalush::posix {

namespace {

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// The terminal taken, for the handlers.
std::atomic<TakenTerminal*> g_taken{nullptr};

}  // namespace

TakenTerminal::TakenTerminal(int input_fd, int terminal_fd)
    : input_(input_fd), terminal_(terminal_fd) {
    TakenTerminal* none = nullptr;
    [[maybe_unused]] const bool first = g_taken.compare_exchange_strong(none, this);
    assert(first);
    // A game started in the background (`&`) leaves the terminal to the
    // shell until `fg`: the modes it has meanwhile are the line editor's,
    // not the ones to give back.
    install_handler(SIGCONT, on_continue);
    wait_for_foreground(input_, continued_);
    ::tcgetattr(input_, &found_);
    const bool controlling = ::tcgetpgrp(input_) != -1;
    canonical_ = canonical_modes(found_, controlling);
    noncanonical_ = noncanonical_modes(found_, controlling);

    for (const int signal_number : kEndingSignals) {
        install_handler(signal_number, on_ending_signal);
    }
    for (const int signal_number : kFaults) {
        install_handler(signal_number, on_ending_signal);
    }
    install_handler(SIGTSTP, on_stop);
    std::atexit(at_exit);
    previous_terminate_ = std::set_terminate(on_terminate);
}

TakenTerminal::~TakenTerminal() {
    {
        const SignalHold held(ending_signals_and_stop());
        give_back(Leaving::Exit);
        g_taken.store(nullptr);
    }
    std::set_terminate(previous_terminate_);
}

void TakenTerminal::set_input_mode(InputMode mode) {
    switch (mode) {
    case InputMode::Found:
        ::tcsetattr(input_, TCSANOW, &found_);
        return;
    case InputMode::Line:
        ::tcsetattr(input_, TCSANOW, &canonical_);
        return;
    case InputMode::Keys:
        ::tcsetattr(input_, TCSANOW, &noncanonical_);
        return;
    }
}

void TakenTerminal::switch_to(std::string_view bytes, const TerminalState& state) {
    const SignalHold held(ending_signals_and_stop());
    if (state.input != switched_on().input) {
        // Nothing is dropped: the game has read all that play left, and a
        // key that comes as the mode changes (an Enter, an end of input)
        // was typed for the prompt.
        set_input_mode(state.input);
    }
    if (state.answers_due > 0 && !bytes.empty()) {
        // Each request gets its full time to be answered.
        answers_deadline_.store(monotonic_nanoseconds() +
                                static_cast<std::int64_t>(kReplySeconds * 1e9));
    }
    word_.store(bits_of(state));
    if (terminal_ >= 0) {
        write_all(terminal_, bytes);
    }
}

std::optional<bool> TakenTerminal::resume() {
    if (!continued_.raised()) {
        return std::nullopt;
    }
    wait_for_foreground(input_, continued_);
    const SignalHold held(ending_signals_and_stop());
    const int word = word_.load();
    const bool given_back = (word & kGivenBack) != 0;
    const ResumePlan plan = plan_resume(state_of(word & kStateMask), given_back);
    word_.store(bits_of(plan.recorded));
    if (plan.input) {
        set_input_mode(*plan.input);
    }
    return given_back;
}

void TakenTerminal::act_on_signal_key(int signal_number) {
    const pid_t group = ::tcgetpgrp(input_);
    const SignalKeyPlan plan = plan_signal_key(signal_number, ignored(signal_number), group > 0);
    if (plan.give_back_first) {
        const SignalHold held(ending_signals_and_stop());
        command_.stop();
        give_back(*plan.give_back_first);
    }
    if (plan.to_foreground_group) {
        ::kill(-group, signal_number);
    } else {
        ::raise(signal_number);
    }
}

void TakenTerminal::give_back(Leaving how) {
    const int word = word_.load();
    Situation situation;
    situation.how = how;
    situation.given_back = (word & kGivenBack) != 0;
    situation.in_background = !situation.given_back && in_background(input_);
    situation.now = monotonic_nanoseconds();
    situation.reply_deadline = answers_deadline_.load();
    const TerminalState state = state_of(word & kStateMask);
    const RestorePlan plan = plan_restore(state, situation);

    if (plan.quiet_first) {
        ::tcsetattr(input_, TCSANOW, &noncanonical_);
    }
    if (plan.discard_output && terminal_ >= 0) {
        ::tcflush(terminal_, TCOFLUSH);
    }
    if (plan.size > 0 && terminal_ >= 0) {
        write_all(terminal_, plan.written());
    }
    if (plan.answers > 0) {
        discard_answers(plan.answers, plan.answers_until);
    }
    switch (plan.modes) {
    case ModesBack::Keep:
        break;
    case ModesBack::Found:
        ::tcsetattr(input_, TCSANOW, &found_);
        break;
    case ModesBack::FoundDroppingInput:
        ::tcsetattr(input_, TCSAFLUSH, &found_);
        break;
    }
    switch (plan.record) {
    case RestorePlan::Record::Unchanged:
        return;
    case RestorePlan::Record::Cleared:
        word_.store(0);
        return;
    case RestorePlan::Record::GivenBack:
        word_.store(bits_of(kept_over_stop(state)) | kGivenBack);
        return;
    }
}

void TakenTerminal::discard_answers(int answers, std::int64_t deadline) const {
    AnswerScanner scanner;
    std::array<char, 256> buffer{};
    while (answers > 0) {
        const std::int64_t left = deadline - monotonic_nanoseconds();
        if (left <= 0) {
            return;
        }
        const Waited waited = wait_for_input(input_, static_cast<double>(left) / 1e9);
        if (waited.interrupted) {
            continue;
        }
        if (!waited.input) {
            return;
        }
        const ReadSome got = read_some(input_, buffer.data(), buffer.size());
        if (got.what == Read::Ended) {
            return;
        }
        for (std::size_t i = 0; i < got.size; ++i) {
            if (scanner.ends_answer(buffer[i]) && --answers == 0) {
                return;
            }
        }
    }
}

void TakenTerminal::on_ending_signal(int signal_number) {
    if (TakenTerminal* taken = g_taken.load()) {
        // A clear still running would finish on the shell's screen.
        taken->command_.stop();
        taken->give_back(Leaving::Signal);
    }
    // Die of the same signal, so the shell sees it (130 for Ctrl+C).
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void TakenTerminal::on_stop(int signal_number) {
    const int saved_errno = errno;
    TakenTerminal* taken = g_taken.load();
    if (taken != nullptr) {
        // A clear cut short by the stop must not finish on the shell's
        // screen once the job goes on in the background.
        taken->command_.stop();
        taken->give_back(Leaving::Stop);
    }
    ::signal(signal_number, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(signal_number);
    // Running again: the game takes the terminal anew once it runs in the
    // foreground.
    install_handler(SIGTSTP, on_stop);
    if (taken != nullptr) {
        taken->continued_.raise();
    }
    errno = saved_errno;
}

void TakenTerminal::on_continue(int /*signal_number*/) {
    if (TakenTerminal* taken = g_taken.load()) {
        taken->continued_.raise();
    }
}

void TakenTerminal::on_terminate() {
    TakenTerminal* taken = g_taken.load();
    if (taken != nullptr) {
        taken->give_back(Leaving::Exit);
    }
    if (taken != nullptr && taken->previous_terminate_ != nullptr) {
        taken->previous_terminate_();
    }
    std::abort();
}

void TakenTerminal::at_exit() {
    if (TakenTerminal* taken = g_taken.load()) {
        const SignalHold held(ending_signals_and_stop());
        taken->give_back(Leaving::Exit);
    }
}

}  // namespace kirbalush::posix
