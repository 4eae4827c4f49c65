// A platform whose time, keys, chance and terminal the test controls.
#include "fake_platform.h"

#include <stdexcept>

namespace kirbalush::testing {

// New values go behind those still waiting, and random_int draws from the front.
void FakePlatform::queue(std::initializer_list<int> values) {
    randoms_.insert(randoms_.end(), values.begin(), values.end());
}

// Unlike the list form, queue(3, 2) means 3 twice, while queue({3, 2}) means 3 and then 2. The
// count must not be negative, as the cast would make it huge.
void FakePlatform::queue(int value, int count) {
    randoms_.insert(randoms_.end(), static_cast<std::size_t>(count), value);
}

double FakePlatform::now() {
    calls.emplace_back("now");
    return clock;
}

// No real time passes. The count of sleeps is also the tick number that picks the entry in the key
// scripts.
void FakePlatform::sleep_for(double seconds) {
    calls.emplace_back("sleep");
    clock += seconds;
    ++sleeps;
}

int FakePlatform::random_int(int low, int high) {
    calls.emplace_back("random");
    // With a generator set, the script is bypassed and its queued values stay where they are.
    if (seeded) {
        return std::uniform_int_distribution<int>(low, high)(*seeded);
    }
    if (randoms_.empty()) {
        throw std::logic_error("the random script ran dry at random_int(" + std::to_string(low) +
                               ", " + std::to_string(high) + ")");
    }
    const int value = randoms_.front();
    randoms_.pop_front();
    if (value < low || value > high) {
        throw std::logic_error("scripted " + std::to_string(value) + " lies outside [" +
                               std::to_string(low) + ", " + std::to_string(high) + "]");
    }
    return value;
}

void FakePlatform::tap(Key key) {
    keys_.apply({InputKind::Press, key});
    keys_.apply({InputKind::Release, key});
    // A key that is held down must be pressed again after the tap. Otherwise the key state would
    // have it up while down_ still lists it, and catch_up_keys would see no difference to repair.
    if (down_.contains(key)) {
        keys_.apply({InputKind::Press, key});
    }
}

void FakePlatform::catch_up_keys() {
    const auto tick = static_cast<std::size_t>(sleeps);
    // Ticks in which no key was asked about are made up for here: after a question in tick 0, one
    // in tick 3 applies the taps of ticks 1, 2 and 3. They go in before the held keys change, so
    // tap() sees the keys as they were at the last question.
    for (; taps_applied_ <= tick && taps_applied_ < taps_by_tick.size(); ++taps_applied_) {
        for (const Key key : taps_by_tick[taps_applied_]) {
            tap(key);
        }
    }
    // A script of three entries covers ticks 0 to 2, and a question in tick 3 throws.
    if (!keys_by_tick.empty() && tick >= keys_by_tick.size()) {
        throw std::logic_error("the game asked for keys in tick " + std::to_string(tick) +
                               ", past the end of the key script");
    }
    const std::set<Key>& now_held = keys_by_tick.empty() ? held : keys_by_tick[tick];
    // Only differences become events, so a key held over many ticks is pressed once. The cast
    // needs the keys to be numbered from 0 without gaps.
    for (std::size_t index = 0; index < kKeyCount; ++index) {
        const auto key = static_cast<Key>(index);
        const bool was_down = down_.contains(key);
        if (now_held.contains(key) != was_down) {
            keys_.apply({was_down ? InputKind::Release : InputKind::Press, key});
        }
    }
    down_ = now_held;
}

bool FakePlatform::is_held(Key key) {
    calls.emplace_back("key");
    catch_up_keys();
    return keys_.test(key);
}

void FakePlatform::print(std::string_view text) {
    calls.emplace_back("print");
    output += text;
    output += kReset;
}

bool FakePlatform::prompt(std::string_view text) {
    calls.emplace_back("prompt");
    output += text;
    output += kReset;
    if (prompt_answers.empty()) {
        return true;
    }
    const bool answer = prompt_answers.front();
    prompt_answers.pop_front();
    return answer;
}

void FakePlatform::clear_screen() {
    calls.emplace_back("clear");
}

void FakePlatform::begin(Phase next) {
    calls.emplace_back(next == Phase::EndScreen ? "end screen" : "play");
    // Phases must be numbered in the order they are played, since each may only be followed by the
    // next number. The call is logged before the check, so a wrong one shows in the log too.
    if (static_cast<int>(next) != static_cast<int>(phase) + 1) {
        throw std::logic_error("a phase begun out of order");
    }
    phase = next;
}

}  // namespace kirbalush::testing
