// The one seam between the game and the machine it runs on.
#pragma once

#include <string_view>

namespace kirbalush {

enum class Key { Q, Up, Down, Left, Right, Space };
// Tables indexed by key take their size from here: a new key goes before it
// or becomes it.
inline constexpr Key kLastKey = Key::Space;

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

    // Pauses the calling thread for the given number of seconds.
    virtual void sleep_for(double seconds) = 0;

    // A uniform integer from [low, high]; requires low <= high. A pick from a
    // list is random_int(0, size - 1) used as an index.
    virtual int random_int(int low, int high) = 0;

    // Whether the key is held down at the moment of the call.
    virtual bool is_held(Key key) = 0;

    // Writes the text to the terminal at once, then resets all colour
    // attributes (the automatic reset).
    virtual void print(std::string_view text) = 0;

    // Prints the prompt like print(), then waits until the player ends a line
    // with Enter; the line is discarded. Returns false when input ended first.
    virtual bool prompt(std::string_view text) = 0;

    // Clears the terminal. The print that follows completes the redraw.
    virtual void clear_screen() = 0;
};

}  // namespace kirbalush
