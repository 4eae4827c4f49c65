// The game's platform on a terminal or console, written once for every
// system over the small Console each system provides: the clock, chance, the
// key-mode negotiation, play's screen, and resuming after a stop.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "api/platform.h"
#include "console/chance.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/frame_pace.h"
#include "console/play_screen.h"
#include "console/resumed_console.h"
#include "terminal/key_modes.h"

namespace kirbalush {

class ConsolePlatform final : public Platform {
public:
    // Asks the terminal at once whether a program before the game left
    // keyboard flags on: the answer is in before the first prompt reads.
    ConsolePlatform(std::unique_ptr<Console> console, std::unique_ptr<Clock> clock,
                    std::optional<std::uint32_t> seed = std::nullopt);

    double now() override;
    // Reads input while it waits, so key events carry their real times.
    void sleep_for(double seconds) override;
    int random_int(int low, int high) override;
    bool is_held(Key key) override;
    void print(std::string_view text) override;
    // The first prompt waits for the terminal's answer, then shows in the
    // line mode. The end prompt shows under the last frame at once and
    // settles the end of the key modes while it shows; an Enter or an end
    // of input typed meanwhile answers it.
    bool prompt(std::string_view text) override;
    void clear_screen() override;
    // Play takes the keys at once, enters play's screen, then switches the
    // key modes on and settles them. The end screen pops the keyboard flags
    // on play's screen, then shows the last frame on the main screen.
    void begin(Phase phase) override;

private:
    // Who asked for an answer still due: answers come in the order asked.
    enum class Asker { KeyModes, Frame };

    // The one place where the game resumes after a stop and continue: every
    // call of the platform begins here, and every wait ends here, so the
    // console is never used half set up, and nothing is taken in halfway
    // through a call.
    ResumedConsole resume_point();
    // Everything a stop and continue undid is put back.
    void set_up_again(bool given_back, const ResumedConsole& console);
    // Reads input until `deadline` or until done() holds, feeding the
    // negotiation: at least one read, which does not wait once the deadline
    // has passed.
    template <typename Done>
    void drain_until(double deadline, Done done);
    // One event as it arrived: an answer to whoever asked first.
    void feed(const InputEvent& event, double arrived);
    // Reads input until the negotiation waits for nothing more, and the
    // last frame's answer is in.
    void settle();
    // Whether something is waited for, and until when.
    bool waiting() const;
    double waited_until() const;
    // A frame's answer that is due no more: it came, or it is lost.
    void drop_frame_asker();
    // Writes what the negotiation has to say as one switch of the
    // terminal's state, with the input mode changed to `input` if given.
    void write_pending(const ResumedConsole& console,
                       std::optional<InputMode> input = std::nullopt);
    // The prompts' own entry of keyboard flags, where a program left some on.
    void push_prompt_entry(const ResumedConsole& console);
    // The prompt's line, once the keys are the line's again.
    bool answer_prompt();
    // The end prompt's line, begun while the keys were the game's, read on
    // as keys and echoed as the line mode would: the line mode could not
    // erase what it never saw.
    bool read_line_as_keys();

    std::unique_ptr<Console> console_;
    std::unique_ptr<Clock> clock_;
    Chance chance_;
    KeyModes modes_;
    PlayScreen screen_;
    FramePace pace_;
    std::vector<InputEvent> events_;
    std::deque<Asker> askers_;
    bool hung_up_ = false;
    Phase phase_ = Phase::Introduction;
};

}  // namespace kirbalush
