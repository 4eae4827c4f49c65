// libFuzzer target: any bytes, split anywhere, decode to the same events
// without crashing, hanging or touching memory it should not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "keys/key_state.h"
#include "terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kirbalush;
    if (size == 0) {
        return 0;
    }
    // The first byte picks the split and the rest is the input. The cut runs from 0 to size - 1,
    // so either piece may be empty: with size 5 and a first byte of 7 it is 2, giving pieces of 2
    // and 2.
    const std::size_t cut = data[0] % size;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    KeyDecoder whole;
    std::vector<InputEvent> expected;
    whole.feed(bytes, expected);

    KeyDecoder split;
    std::vector<InputEvent> events;
    split.feed(bytes.substr(0, cut), events);
    split.feed(bytes.substr(std::min(cut, bytes.size())), events);
    if (events != expected) {
        std::abort();
    }

    // The decoded events then drive both key trackers, with each key asked after every event. The
    // answers are ignored; only a crash or a hang counts here.
    ReleasingKeys releasing(true);
    RepeatingKeys repeating;
    double now = 0;
    for (const InputEvent& event : events) {
        releasing.apply(event);
        repeating.apply(event, now);
        now += 0.01;
        for (const Key key : {Key::Q, Key::Up, Key::Down, Key::Left, Key::Right, Key::Space}) {
            releasing.test(key);
            repeating.test(key, now);
        }
    }
    return 0;
}
