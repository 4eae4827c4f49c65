// A platform whose time, keys, chance and terminal the test controls.
#pragma once

#include <deque>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api/platform.h"
#include "console/escapes.h"
#include "keys/key_state.h"

namespace kirbalush::testing {

class FakePlatform final : public Platform {
public:
    // The clock moves only when the game sleeps or the test moves it.
    double clock = 1000.0;

    // The keys answer as the game's own key state does where the terminal
    // reports releases: a key counts while it is down, and a tap (down and up
    // again between two questions) counts once, at the next question about
    // that key, however much later that comes. So a rule that asks a key
    // only now and then acts on a tap long gone, as it would for a player.

    // Keys held while no script is set.
    std::set<Key> held;
    // Keys held in each tick, counted by the game's sleeps; a query past the
    // end of the script fails the test, so a game that runs on is caught.
    std::vector<std::set<Key>> keys_by_tick;
    // Keys tapped in the pause before each tick, as keys_by_tick counts them.
    std::vector<std::set<Key>> taps_by_tick;
    // Taps the key now, between two questions.
    void tap(Key key);

    // Answers for the prompts, in order; true (Enter) once they run out.
    std::deque<bool> prompt_answers;

    // Everything printed, with the automatic resets, and a log of calls
    // ("now", "sleep", "random", "key", "print", "prompt", "clear", and
    // "play" and "end screen" for the phases begun).
    std::string output;
    std::vector<std::string> calls;
    int sleeps = 0;

    // Queues exact values for random_int; running dry or a value outside the
    // requested range fails the test loudly instead of clamping.
    void queue(std::initializer_list<int> values);
    void queue(int value, int count);
    // Draws from this generator instead of the script, for properties that
    // must hold over many random games.
    std::optional<std::mt19937> seeded;
    std::size_t randoms_left() const { return randoms_.size(); }

    double now() override;
    void sleep_for(double seconds) override;
    int random_int(int low, int high) override;
    bool is_held(Key key) override;
    void print(std::string_view text) override;
    bool prompt(std::string_view text) override;
    void clear_screen() override;
    // Fails the test loudly unless the phase is the next one.
    void begin(Phase phase) override;
    Phase phase = Phase::Introduction;

private:
    // Brings the key state to what the test holds and tapped up to now.
    void catch_up_keys();

    std::deque<int> randoms_;
    ReleasingKeys keys_{true};
    std::set<Key> down_;
    std::size_t taps_applied_ = 0;
};

}  // namespace kirbalush::testing
