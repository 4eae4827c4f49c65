// Terminal input bytes to key events: legacy sequences and the progressive
// keyboard protocol, split anywhere across reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kirbalush {

enum class InputKind {
    Press,
    Repeat,
    Release,
    FocusIn,
    FocusOut,
    Interrupt,         // Ctrl+C reported as a key, not as a signal
    Suspend,           // Ctrl+Z reported as a key
    FlagsReply,        // CSI ? flags u: the terminal speaks the protocol
    DeviceAttributes,  // CSI ? ... c: the answer every terminal gives
    SyncModeReport,    // CSI ? 2026 ; value $ y
};

struct InputEvent {
    InputKind kind = InputKind::Press;
    Key key = Key::Q;  // for Press, Repeat and Release
    int value = 0;     // for FlagsReply and SyncModeReport
    bool operator==(const InputEvent&) const = default;
};

class KeyDecoder {
public:
    // Appends the events completed by these bytes; an unfinished sequence is
    // kept and completed by a later call.
    void feed(std::string_view bytes, std::vector<InputEvent>& events);

private:
    enum class State { Ground, Escape, Csi, CsiOverlong, Ss3, Utf8 };

    void ground(unsigned char byte, std::vector<InputEvent>& events);
    void dispatch_csi(char final_byte, std::vector<InputEvent>& events) const;
    static void character(char32_t code_point, std::vector<InputEvent>& events);

    State state_ = State::Ground;
    std::string params_;
    char32_t code_point_ = 0;
    int utf8_left_ = 0;
};

}  // namespace kirbalush
