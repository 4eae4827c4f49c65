// The terminal the pseudo-terminal tests play: what it does with the bytes
// the game sends it (keyboard flags on a stack for each screen, the alternate
// screen, the cursor, focus reports), what it answers, and how it sends keys
// with the flags in effect.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kirbalush::testing {

enum class TerminalKind {
    Protocol,         // speaks the keyboard protocol: flags, release events
    PartialProtocol,  // answers the flags query, but takes no flags pushed
    Legacy,           // answers only the device attributes request, like xterm
    Silent,           // answers nothing at all
};

// Keys the tests press, each sent as its press and, where the flags in
// effect ask for them, its release.
enum class TestKey { Enter, Q, Space, Up, CtrlC, CtrlD, CtrlX, CtrlZ, CtrlBackslash };

class TerminalModel {
public:
    // `flags_left_pushed`: flags a program before the game pushed on the
    // main screen and never popped (0: none). A terminal that ignores the
    // alternate screen (GNU screen with `altscreen off`, the Linux console)
    // stays on its one screen.
    TerminalModel(TerminalKind kind, int flags_left_pushed, bool ignores_alternate_screen);

    // Takes in what the game wrote, in order, split anywhere; returns what
    // the terminal answers to it.
    std::string feed(std::string_view bytes);

    // The key's bytes as the terminal sends them now.
    std::string key(TestKey key) const;

    // The main screen's stack of keyboard flags, oldest first.
    const std::vector<int>& main_flags() const { return stacks_[0]; }
    // Whether keyboard flags are in effect on the screen shown now.
    bool flags_in_effect() const { return flags_now() != 0; }
    // Whether the game left flags on either screen's stack.
    bool flags_left() const { return stacks_[0] != found_ || !stacks_[1].empty(); }
    bool on_alternate_screen() const { return alternate_; }
    bool cursor_hidden() const { return cursor_hidden_; }
    bool focus_reports() const { return focus_reports_; }
    bool synchronized_update_open() const { return synchronized_; }

private:
    void control_sequence(std::string_view parameters, char final_byte);
    void keyboard(std::string_view parameters);
    void mode(std::string_view parameters, bool set);
    std::vector<int>& stack() { return stacks_[alternate_ ? 1 : 0]; }
    int flags_now() const;

    TerminalKind kind_;
    bool ignores_alternate_screen_;
    // Like kitty, a stack of keyboard flags for each screen: the main
    // one's, then the alternate one's.
    std::array<std::vector<int>, 2> stacks_;
    std::vector<int> found_;
    bool alternate_ = false;
    bool cursor_hidden_ = false;
    bool focus_reports_ = false;
    bool synchronized_ = false;
    std::string pending_;  // a sequence cut short
    std::string answers_;
};

}  // namespace kirbalush::testing
