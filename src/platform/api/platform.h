// The one seam between the game and the machine it runs on.
#pragma once

#include <string_view>

namespace kirbalush {

enum class Key { Q, Up, Down, Left, Right, Space };
// Tables indexed by key take their size from here: a new key goes before it
// or becomes it.
inline constexpr Key kLastKey = Key::Space;

// The game's phases, in this order. The platform starts in the introduction;
// the game begins each of the others once, saying so with begin().
enum class Phase {
    // Text and prompts: what the player types is the terminal's as usual,
    // echoed and read line by line.
    Introduction,
    // Frames and keys: from its beginning, right after the start prompt's
    // Enter and before the first frame, the keys are the game's, read one by
    // one for is_held() and never echoed.
    Play,
    // The last frame and the end prompt: the keys are given back to the line
    // the end prompt reads.
    EndScreen,
};

// Everything the game needs from the outside world. The game holds a reference
// and never learns how a facility is provided, so tests can drive the real
// rules with a fake clock, scripted keys, scripted chance and captured output.
class Platform {
public:
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    Platform(Platform&&) = delete;
    Platform& operator=(Platform&&) = delete;
    virtual ~Platform() = default;

    // Seconds since a fixed point in time; only differences mean anything.
    // They never jump, whatever is done to the wall clock meanwhile.
    virtual double now() = 0;

    // Pauses the calling thread for the given number of seconds. In play it
    // takes in the keys that arrive meanwhile, with their times.
    virtual void sleep_for(double seconds) = 0;

    // A uniform integer from [low, high]; requires low <= high. A pick from a
    // list is random_int(0, size - 1) used as an index.
    virtual int random_int(int low, int high) = 0;

    // Whether the key is held down at the moment of the call; for play. It
    // takes in the keys that have arrived so far. A terminal that is still
    // being asked how it reports keys may be answered meanwhile: the platform
    // keeps the terminal in step, but never draws.
    virtual bool is_held(Key key) = 0;

    // Writes the text to the terminal at once, then resets all colour
    // attributes (the automatic reset).
    virtual void print(std::string_view text) = 0;

    // Prints the prompt like print(), then waits until the player ends a line
    // with Enter; the line is discarded. Returns false when input ended first.
    // At the end screen, the keys of play are let go first, and only an Enter
    // pressed after the prompt showed answers it.
    virtual bool prompt(std::string_view text) = 0;

    // Clears the terminal. The print that follows completes the redraw.
    virtual void clear_screen() = 0;

    // Begins the phase that follows the current one. Play takes the keys at
    // once, so nothing typed from then on is echoed into the first frame. The
    // end screen shows the last frame where the introduction is, ready for
    // the end prompt (frames drawn apart from the text, as on a terminal's
    // alternate screen, come back to the text's screen).
    virtual void begin(Phase phase) = 0;
};

}  // namespace kirbalush
