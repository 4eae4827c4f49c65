// The game's platform on a terminal or console, written once for every
// system: the clocks, chance, the automatic reset and the key-mode
// negotiation, over the small Console each system provides.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "api/platform.h"
#include "console/clock.h"
#include "console/console.h"
#include "terminal/key_modes.h"

namespace kirbalush {

// A uniform integer from [low, high] drawn from the generator by rejection,
// the same on every standard library: std::uniform_int_distribution is not,
// and a seed must give the same field wherever the game was built.
int uniform_int(std::mt19937& generator, int low, int high);

class ConsolePlatform final : public Platform {
public:
    // Chance is seeded from an unpredictable source, or by `seed`: the tests'
    // build of the game plays a known field.
    ConsolePlatform(std::unique_ptr<Console> console, std::unique_ptr<Clock> clock,
                    std::optional<std::uint32_t> seed = std::nullopt);

    double now() override;
    // Reads input while it waits, so key events carry their real times.
    void sleep_for(double seconds) override;
    int random_int(int low, int high) override;
    bool is_held(Key key) override;
    // The text, the colour reset and the end of a synchronized update begun
    // by clear_screen(), in one write.
    void print(std::string_view text) override;
    // The end screen's prompt settles the end of the key modes while it
    // shows, then reads its line in line mode. On a console that draws on
    // the alternate screen, it shows there first, then, once the key modes
    // are left, again under the last frame on the main screen, where it
    // waits for its line.
    bool prompt(std::string_view text) override;
    void clear_screen() override;
    // Play switches to the alternate screen, where the console has one, then
    // switches the key modes on and settles them.
    void begin(Phase phase) override;

private:
    void begin_play();
    bool leave_play();
    void resume_if_continued();
    // Reads input until `deadline` or until done() holds, feeding the
    // negotiation: at least one read, which does not wait once the deadline
    // has passed.
    template <typename Done>
    void drain_until(double deadline, Done done);
    // Reads input until the negotiation waits for nothing more.
    void settle();
    // Writes `first`, then what the negotiation has to say, as one switch of
    // the terminal's state; `alternate` says whether the frames are on the
    // alternate screen from then on, when that changes.
    void write_pending(std::string_view first = {}, std::optional<bool> alternate = std::nullopt);
    bool on_alternate_screen() const { return console_->switched_on().alternate_screen; }
    void begin_redraw();
    // Play's screen, entered before the key modes are asked or pushed there.
    void enter_play_screen();
    void print_last_frame();
    void show_on_main_screen(std::string_view prompt);

    std::unique_ptr<Console> console_;
    std::unique_ptr<Clock> clock_;
    std::mt19937 generator_;
    KeyModes modes_;
    std::vector<InputEvent> events_;
    bool sync_open_ = false;
    bool redrawing_ = false;  // cleared for a frame not yet printed
    bool hung_up_ = false;
    Phase phase_ = Phase::Introduction;
    std::string last_frame_;  // kept for the main screen, where frames go to the alternate one
};

}  // namespace kirbalush
