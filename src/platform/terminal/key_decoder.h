// Terminal input bytes to key events: legacy sequences and the progressive
// keyboard protocol, split anywhere across reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keys/input_event.h"
#include "terminal/utf8.h"

namespace kirbalush {

class KeyDecoder {
public:
    // Appends the events completed by these bytes; an unfinished sequence is
    // kept and completed by a later call.
    void feed(std::string_view bytes, std::vector<InputEvent>& events);

private:
    enum class State { Ground, Escape, Csi, CsiOverlong, Ss3, Utf8 };

    // One byte in each state.
    void ground(unsigned char byte, std::vector<InputEvent>& events);
    void escape(unsigned char byte, std::vector<InputEvent>& events);
    void csi(unsigned char byte, std::vector<InputEvent>& events);
    void csi_overlong(unsigned char byte, std::vector<InputEvent>& events);
    void ss3(unsigned char byte, std::vector<InputEvent>& events);
    void utf8(unsigned char byte, std::vector<InputEvent>& events);
    static void character(char32_t code_point, std::vector<InputEvent>& events);

    State state_ = State::Ground;
    std::string params_;
    Utf8Decoder utf8_;
};

}  // namespace kirbalush
