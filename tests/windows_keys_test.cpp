// Console input records to held keys, fed with synthetic records.
#include <gtest/gtest.h>

#include <vector>

#include "fake_windows_console.h"
#include "keys/key_state.h"
#include "windows/windows_keys.h"

namespace kirbalush {
namespace {

using testing::key_record;

// Builds the record a console sends when its window gains or loses the focus. The record is zeroed
// first, and only the event type and the focus flag are set.
INPUT_RECORD focus_record(bool focused) {
    INPUT_RECORD record{};
    record.EventType = FOCUS_EVENT;
    record.Event.FocusEvent.bSetFocus = focused ? TRUE : FALSE;
    return record;
}

// The console source as the game sees it: records in, one test per key out.
struct ConsoleKeys {
    // Keeps its state across calls to feed(), so a test can press a key in one call and release it
    // in another.
    ReleasingKeys keys{true};
    void feed(std::initializer_list<INPUT_RECORD> records) {
        for (const INPUT_RECORD& record : records) {
            // A fresh list for each record, so that events of an earlier record are not applied a
            // second time. Records are applied in the order given, which matters where a press and
            // its release come in one call.
            std::vector<InputEvent> events;
            translate_console_record(record, events);
            for (const InputEvent& event : events) {
                keys.apply(event);
            }
        }
    }
};

TEST(ConsoleKeys, MapsVirtualKeysWhateverTheLayoutTypes) {
    struct Case {
        const char* name;
        INPUT_RECORD record;
        std::vector<InputEvent> expected;
    };
    const Case cases[] = {
        {"Up", key_record(VK_UP, true), {{InputKind::Press, Key::Up}}},
        {"Down", key_record(VK_DOWN, true), {{InputKind::Press, Key::Down}}},
        {"Left", key_record(VK_LEFT, true), {{InputKind::Press, Key::Left}}},
        {"Right up", key_record(VK_RIGHT, false), {{InputKind::Release, Key::Right}}},
        {"Space", key_record(VK_SPACE, true, L' '), {{InputKind::Press, Key::Space, L' '}}},
        {"Q in the Russian layout types й",
         key_record('Q', true, L'й'),
         {{InputKind::Press, Key::Q, L'й'}}},
        {"Shift+Q", key_record('Q', true, L'Q', SHIFT_PRESSED), {{InputKind::Press, Key::Q, L'Q'}}},
        // Each modifier alone: Ctrl or Alt on either side makes a command,
        // the lock keys and the extended-key bit of the arrow block do not.
        {"Left Ctrl+Q is no Q", key_record('Q', true, 0x11, LEFT_CTRL_PRESSED), {}},
        {"Right Ctrl+Q is no Q", key_record('Q', true, 0x11, RIGHT_CTRL_PRESSED), {}},
        {"Left Alt+Q is no Q", key_record('Q', true, L'q', LEFT_ALT_PRESSED), {}},
        {"Right Alt+Q is no Q", key_record('Q', true, L'q', RIGHT_ALT_PRESSED), {}},
        {"Left Ctrl+Up is no Up", key_record(VK_UP, true, 0, LEFT_CTRL_PRESSED), {}},
        {"Right Ctrl+Space is no Space", key_record(VK_SPACE, true, L' ', RIGHT_CTRL_PRESSED), {}},
        {"Left Alt+Left is no Left", key_record(VK_LEFT, true, 0, LEFT_ALT_PRESSED), {}},
        {"Right Alt+Right is no Right", key_record(VK_RIGHT, true, 0, RIGHT_ALT_PRESSED), {}},
        {"Caps Lock on, Q",
         key_record('Q', true, L'Q', CAPSLOCK_ON),
         {{InputKind::Press, Key::Q, L'Q'}}},
        {"Num Lock on, Space",
         key_record(VK_SPACE, true, L' ', NUMLOCK_ON),
         {{InputKind::Press, Key::Space, L' '}}},
        {"Scroll Lock on, Down",
         key_record(VK_DOWN, true, 0, SCROLLLOCK_ON),
         {{InputKind::Press, Key::Down}}},
        {"Up on the arrow block, an extended key",
         key_record(VK_UP, true, 0, ENHANCED_KEY),
         {{InputKind::Press, Key::Up}}},
        {"a release with Ctrl still counts",
         key_record(VK_UP, false, 0, RIGHT_CTRL_PRESSED),
         {{InputKind::Release, Key::Up}}},
        // Text of no key: only a prompt's line takes it.
        {"a letter of no key",
         key_record('X', true, L'ы'),
         {{InputKind::Text, std::nullopt, L'ы'}}},
        {"Ctrl and a letter types none", key_record('X', true, 0x18, LEFT_CTRL_PRESSED), {}},
        {"a letter let go is nothing", key_record('X', false, L'x'), {}},
        // Enter is no key of the game, but it answers the end prompt.
        {"Enter down", key_record(VK_RETURN, true, L'\r'), {{InputKind::Enter}}},
        {"Enter up is nothing", key_record(VK_RETURN, false, L'\r'), {}},
        {"Left Ctrl+Enter is nothing", key_record(VK_RETURN, true, L'\n', LEFT_CTRL_PRESSED), {}},
        {"Right Ctrl+Enter is nothing", key_record(VK_RETURN, true, L'\n', RIGHT_CTRL_PRESSED), {}},
        {"Left Alt+Enter is nothing", key_record(VK_RETURN, true, L'\r', LEFT_ALT_PRESSED), {}},
        {"Right Alt+Enter is nothing", key_record(VK_RETURN, true, L'\r', RIGHT_ALT_PRESSED), {}},
        {"Shift+Enter still answers",
         key_record(VK_RETURN, true, L'\r', SHIFT_PRESSED),
         {{InputKind::Enter}}},
        {"keypad Enter, an extended key, answers",
         key_record(VK_RETURN, true, L'\r', ENHANCED_KEY),
         {{InputKind::Enter}}},
        {"focus lost", focus_record(false), {{InputKind::FocusOut}}},
        {"focus back", focus_record(true), {{InputKind::FocusIn}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<InputEvent> events;
        translate_console_record(c.record, events);
        EXPECT_EQ(events, c.expected);
    }
}

TEST(ConsoleKeys, AKeyIsHeldFromKeyDownToKeyUpThroughAutoRepeat) {
    ConsoleKeys console;
    console.feed({key_record(VK_LEFT, true)});
    EXPECT_TRUE(console.keys.test(Key::Left));
    // Auto-repeat sends further key-downs with no key-up between them. They must neither let go of
    // the key nor need a key-up each: the single one below ends the hold.
    console.feed({key_record(VK_LEFT, true), key_record(VK_LEFT, true)});
    EXPECT_TRUE(console.keys.test(Key::Left));
    // Asked twice without new records: testing a key that is still down does not use it up, unlike
    // the short tap in the next test.
    EXPECT_TRUE(console.keys.test(Key::Left));
    console.feed({key_record(VK_LEFT, false)});
    EXPECT_FALSE(console.keys.test(Key::Left));
}

// A game that tests keys once a frame would miss a tap shorter than a frame if only the current
// state counted. The press is therefore kept until one test has seen it, and the second test finds
// nothing.
TEST(ConsoleKeys, AKeyThatWentDownAndUpBetweenTwoTestsCountsOnce) {
    ConsoleKeys console;
    console.feed({key_record(VK_SPACE, true, L' '), key_record(VK_SPACE, false, L' ')});
    EXPECT_TRUE(console.keys.test(Key::Space));
    EXPECT_FALSE(console.keys.test(Key::Space));
}

TEST(ConsoleKeys, IgnoresAKeyUpOfAKeyNotDownAndLetsGoOfAllOnFocusLoss) {
    ConsoleKeys console;
    // A key-up can arrive alone, for example when the key went down in another window. It must not
    // count as a tap.
    console.feed({key_record('Q', false)});
    EXPECT_FALSE(console.keys.test(Key::Q));
    // Neither key is tested before the focus goes, so losing it must also drop presses not yet
    // seen. That differs from a key-up, after which an unseen press still counts once. No key-up
    // need reach a window without the focus, so waiting for one could leave the keys held.
    console.feed({key_record(VK_UP, true), key_record(VK_SPACE, true), focus_record(false)});
    EXPECT_FALSE(console.keys.test(Key::Up));
    EXPECT_FALSE(console.keys.test(Key::Space));
    // Asked of the whole state as well, so that no key is left held beyond the two tested above.
    EXPECT_FALSE(console.keys.any_held());
}

}  // namespace
}  // namespace kirbalush
