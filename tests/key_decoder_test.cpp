// Terminal input bytes to key events, whole and split at every byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_events.h"
#include "terminal/key_decoder.h"

namespace kirbalush::testing {
namespace {

// Feeds a whole byte string to a fresh KeyDecoder and returns the events in the order they came
// out, so no half-read sequence carries over from one case to the next. The table in cases() pairs
// terminal bytes with the events they must give. One test runs each row through this helper in one
// piece, and a second replays the same rows cut in two, with a decoder of its own for each cut. A
// last test holds back the end of one sequence to check that no event comes out early.
std::vector<InputEvent> decode(const std::string& bytes) {
    KeyDecoder decoder;
    std::vector<InputEvent> events;
    decoder.feed(bytes, events);
    return events;
}

// One row of the table. An empty expected list states that the bytes give no event at all, which
// is checked as strictly as the other rows.
struct Case {
    const char* name;
    // Built from C string literals, so a zero byte inside one would end the bytes there. A hex
    // escape also takes in each hex digit that follows it, so a digit or a letter from a to f
    // right after one has to go into a separate literal.
    std::string bytes;
    std::vector<InputEvent> expected;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"legacy arrows",
         "\x1b[A\x1b[B\x1b[C\x1b[D",
         {press(Key::Up), press(Key::Down), press(Key::Right), press(Key::Left)}},
        {"application-mode arrows", "\x1bOA\x1bOD", {press(Key::Up), press(Key::Left)}},
        // Plain text: where the keyboard protocol is on, only a paste or an
        // input method sends it, and no release follows.
        {"legacy text keys", "q Q", {typed(Key::Q), typed(Key::Space), typed(Key::Q, U'Q')}},
        {"Russian layout й and Й", "\xd0\xb9\xd0\x99", {typed(Key::Q, U'й'), typed(Key::Q, U'Й')}},
        // Only a prompt's line takes them.
        {"other letters are text of no key",
         "wasd\xd1\x86",
         {text(U'w'), text(U'a'), text(U's'), text(U'd'), text(U'ц')}},
        {"protocol arrow press, repeat, release",
         "\x1b[A\x1b[1;1:2A\x1b[1;1:3A",
         {press(Key::Up), repeat(Key::Up), release(Key::Up)}},
        {"explicit press event", "\x1b[1;1:1B\x1b[113;1:1u", {press(Key::Down), press(Key::Q)}},
        {"short and long text key forms",
         "\x1b[113u\x1b[113;1:2u\x1b[113;1:3u",
         {press(Key::Q), repeat(Key::Q), release(Key::Q)}},
        {"space", "\x1b[32u\x1b[32;1:3u", {press(Key::Space), release(Key::Space)}},
        {"shifted and lock modifiers are masked",
         "\x1b[113;2u\x1b[1;65A\x1b[113;129u\x1b[32;66:3u",
         {press(Key::Q), press(Key::Up), press(Key::Q), release(Key::Space)}},
        {"Ctrl or Alt presses are other commands", "\x1b[1;5A\x1b[113;3u", {}},
        {"a release counts whatever the modifiers", "\x1b[1;5:3A", {release(Key::Up)}},
        {"Russian layout with the base-layout key",
         "\x1b[1081::113u\x1b[1081::113;1:3u",
         {press(Key::Q), release(Key::Q)}},
        {"Russian layout without it, and the old shifted code",
         "\x1b[1081u\x1b[1049;2u\x1b[81;2u",
         {press(Key::Q), press(Key::Q), press(Key::Q)}},
        {"keypad arrows",
         "\x1b[57419u\x1b[57420u\x1b[57417u\x1b[57418;1:3u",
         {press(Key::Up), press(Key::Down), press(Key::Left), release(Key::Right)}},
        {"Ctrl+C as a key, also in the Russian layout, with and without the base-layout key",
         "\x1b[99;5u\x1b[1089::99;5u\x1b[1089;5u",
         {control(3), control(3), control(3)}},
        {"the release of Ctrl+C is nothing", "\x1b[99;5:3u", {}},
        {"Ctrl+Z as a key", "\x1b[122;5u", {control(0x1a)}},
        {"legacy control bytes",
         "\x03\x1a\x04\x1c\x7f",
         {control(3), control(0x1a), control(4), control(0x1c), control(0x7f)}},
        // What a legacy terminal sends for Ctrl and the key: `stty intr ^X`
        // must work the same with the protocol.
        {"Ctrl and any key a legacy terminal makes a control character of",
         "\x1b[120;5u\x1b[1095;5u\x1b[92;5u\x1b[32;5u\x1b[50;5u\x1b[63;5u\x1b[88;6u",
         {control(0x18), control(0x18), control(0x1c), control(0), control(0), control(0x7f),
          control(0x18)}},
        {"Ctrl and a key with no control character", "\x1b[59;5u\x1b[1;5A\x1b[13;5u", {}},
        {"focus", "\x1b[O\x1b[I", {only(InputKind::FocusOut), only(InputKind::FocusIn)}},
        {"replies mixed with keys",
         "\x1b[A\x1b[?15u q\x1b[?62;22c\x1b[1;1:3A",
         {press(Key::Up), flags_reply(15), typed(Key::Space), typed(Key::Q),
          only(InputKind::DeviceAttributes), release(Key::Up)}},
        {"a flags reply of 0", "\x1b[?0u", {flags_reply(0)}},
        {"other replies and keys are ignored",
         "\x1b[12;40R\x1b[2~\x1b[>1;2;3c\x1bOP\x1b[?2026;2$y\x1b[9u",
         {}},
        {"Enter in every form, its release and Ctrl+Enter aside",
         "\r\n\x1bOM\x1b[13u\x1b[13;1:2u\x1b[13;2u\x1b[57414u\x1b[13;1:3u\x1b[13;5u",
         {only(InputKind::Enter), only(InputKind::Enter), only(InputKind::Enter),
          only(InputKind::Enter), only(InputKind::Enter), only(InputKind::Enter),
          only(InputKind::Enter)}},
        {"Alt+q still means q", "\x1bq", {typed(Key::Q)}},
        {"a lone escape before an arrow", "\x1b\x1b[A", {press(Key::Up)}},
        {"a control byte cuts a sequence short", "\x1b[1\x03\x1b[A", {control(3), press(Key::Up)}},
        {"an overlong sequence is skipped to its end",
         "\x1b[" + std::string(200, '1') + "Aq",
         {typed(Key::Q)}},
        {"a broken UTF-8 sequence is dropped", "\xd0q\xb9 ", {typed(Key::Q), typed(Key::Space)}},
        // Malformed forms of й and q must not pass for the key.
        {"overlong forms are no keys", "\xe0\x81\x91\xe0\x90\xb9\xf0\x80\x81\x91\xc1\xb1", {}},
        {"a surrogate and a code point past Unicode are taken whole, with the key after them",
         "\xed\xa0\x80q\xf4\x90\x80\x80q",
         {typed(Key::Q), typed(Key::Q)}},
        {"the largest well-formed forms still decode",
         "\xef\xbf\xbf\xf4\x8f\xbf\xbf\xd0\xb9",
         {text(0xffff), text(0x10ffff), typed(Key::Q, U'й')}},
        // Each field the decoder reads, decided on its own: the rows change
        // only that field.
        {"the key code alone: q is the key, w is text",
         "\x1b[113u\x1b[119u",
         {press(Key::Q), text(U'w')}},
        {"the base-layout key alone: a on the Q key of AZERTY is Q",
         "\x1b[97::113u\x1b[97::113;1:3u\x1b[97u",
         {press(Key::Q), release(Key::Q), text(U'a')}},
        // As a legacy terminal sends it: Ctrl and the key j of Dvorak, on
        // the C key of a US keyboard, is Ctrl+J.
        {"Ctrl and a key: its own character where it is Latin, else the base-layout key",
         "\x1b[106::99;5u\x1b[1103::122;5u\x1b[1103::113;5u",
         {control(0x0a), control(0x1a), control(0x11)}},
        {"the event type alone",
         "\x1b[1;1:1A\x1b[1;1:2A\x1b[1;1:3A\x1b[1;1:4A",
         {press(Key::Up), repeat(Key::Up), release(Key::Up)}},
        {"modifier Shift alone keeps the key",
         "\x1b[1;2A\x1b[113;2u",
         {press(Key::Up), press(Key::Q)}},
        {"modifier Alt alone makes another command", "\x1b[1;3A\x1b[113;3u", {}},
        {"modifier Ctrl alone makes another command", "\x1b[1;5A\x1b[113;5u", {control(0x11)}},
        {"modifier Super alone makes another command", "\x1b[1;9A\x1b[113;9u", {}},
        {"modifier Hyper alone makes another command", "\x1b[1;17A\x1b[113;17u", {}},
        {"modifier Meta alone makes another command", "\x1b[1;33A\x1b[113;33u", {}},
        {"modifier Caps Lock alone keeps the key",
         "\x1b[1;65A\x1b[113;65u",
         {press(Key::Up), press(Key::Q)}},
        {"modifier Num Lock alone keeps the key",
         "\x1b[1;129A\x1b[113;129u",
         {press(Key::Up), press(Key::Q)}},
        {"Ctrl+C with Shift or Caps Lock is still Ctrl+C, with Alt it is not",
         "\x1b[99;6u\x1b[99;69u\x1b[99;7u",
         {control(3), control(3)}},
        {"Enter with Shift still answers, with Alt or Ctrl not",
         "\x1b[13;2u\x1b[13;3u\x1b[13;5u",
         {only(InputKind::Enter)}},
        {"huge numbers do not overflow", "\x1b[99999999999999999999u\x1b[A", {press(Key::Up)}},
    };
    return table;
}

TEST(KeyDecoder, DecodesEachFormWhole) {
    for (const Case& c : cases()) {
        // Names the row in a failure message, since the check below is the same source line for
        // each row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.bytes), c.expected);
    }
}

// A read can end anywhere, even inside an escape sequence or between the two bytes of й. The
// decoder has to keep its state between calls to feed() and end up with the same events as for the
// whole string.
TEST(KeyDecoder, DecodesTheSameWhenSplitAtAnyByte) {
    for (const Case& c : cases()) {
        // Starts at 1 and stops before the size, so both parts hold at least one byte. The three
        // bytes of an up arrow are cut after the first and after the second; a row of a single
        // byte would not be tried here.
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            SCOPED_TRACE(::testing::Message() << c.name << ", cut at " << cut);
            KeyDecoder decoder;
            std::vector<InputEvent> events;
            decoder.feed(c.bytes.substr(0, cut), events);
            // Both calls append to the same list: with "q Q" cut after its first byte, the first
            // call gives Q and this one adds the space and the other Q.
            decoder.feed(c.bytes.substr(cut), events);
            EXPECT_EQ(events, c.expected);
        }
    }
}

// Looks at the list after each part, which the split test does not do, as it compares only at the
// end.
TEST(KeyDecoder, KeepsAnUnfinishedSequenceUntilItsEnd) {
    KeyDecoder decoder;
    std::vector<InputEvent> events;
    decoder.feed("\x1b[1;1", events);
    // What has come so far could still become a press, a repeat or a release, so no event may be
    // given yet.
    EXPECT_TRUE(events.empty());
    decoder.feed(":3", events);
    EXPECT_TRUE(events.empty());
    // The final letter both ends the sequence and names the arrow; the 3 from the part before
    // makes it a release instead of a press.
    decoder.feed("A", events);
    EXPECT_EQ(events, std::vector<InputEvent>{release(Key::Up)});
}

}  // namespace
}  // namespace kirbalush::testing
