// The real platform on POSIX systems.
#include <unistd.h>

#include <chrono>
#include <random>

#include "platform/posix_terminal.h"
#include "platform/system_platform.h"

namespace kirbalush {

namespace {

// Joins the game to the system: keys, screen and waiting go through one PosixTerminal, which holds
// the key state between calls, while the clock and random numbers come from the standard library.
class PosixPlatform final : public Platform {
public:
    PosixPlatform() : generator_(seed()) {}

    // Wall-clock seconds, which can jump when the system time is set; the terminal's own deadlines
    // use the steady clock.
    double now() override {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    void sleep_for(double seconds) override { terminal_.wait(seconds); }

    // Both ends count, so (1, 6) can give 6; low must not exceed high.
    int random_int(int low, int high) override {
        return std::uniform_int_distribution<int>(low, high)(generator_);
    }

    bool is_held(Key key) override { return terminal_.is_held(key); }

    void print(std::string_view text) override { terminal_.print(text); }

    bool prompt(std::string_view text) override {
        terminal_.print(text);
        // False when input ends or fails before a newline.
        return terminal_.read_line();
    }

    void clear_screen() override { terminal_.clear(); }

private:
    // Seeded once, from an unpredictable source: every run gets its own field.
    static std::mt19937 seed() {
        std::random_device device;
        std::seed_seq sequence{device(), device(), device(), device()};
        return std::mt19937(sequence);
    }

    PosixTerminal terminal_;
    std::mt19937 generator_;
};

}  // namespace

std::unique_ptr<Platform> make_system_platform() {
    // Checked before construction, since PosixTerminal's constructor reads the terminal's modes
    // and installs signal handlers; a nullptr return leaves both untouched.
    if (::isatty(STDIN_FILENO) == 0) {
        return nullptr;
    }
    return std::make_unique<PosixPlatform>();
}

}  // namespace kirbalush
