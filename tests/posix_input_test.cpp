// Input on POSIX: the wait and the read on pipes, and what ends a prompt's
// line in the bytes a read gives.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "posix/line_discipline.h"
#include "posix/posix_input.h"
#include "terminal/key_decoder.h"

namespace kirbalush::posix {
namespace {

// Tests waiting, reading events and reading a prompt's line, with a real pipe in place of a
// terminal. The struct owns both ends: send() queues bytes, hang_up() closes the write end so that
// the reader meets the end of input after whatever is still queued, and the destructor closes what
// is left open. The control characters reach read_line as a plain termios value, since a pipe has
// none of its own.
struct Pipe {
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~Pipe() {
        ::close(read_end);
        // After hang_up() the old number may already belong to another descriptor, so it must not
        // be closed a second time.
        if (write_end >= 0) {
            ::close(write_end);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void send(std::string_view bytes) const {
        ASSERT_EQ(::write(write_end, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void hang_up() {
        ::close(write_end);
        write_end = -1;
    }

    int read_end = -1;
    int write_end = -1;
};

// The control characters as a shell usually leaves them.
termios modes_as_found() {
    termios modes{};
    modes.c_cc[VINTR] = 0x03;
    modes.c_cc[VQUIT] = 0x1c;
    modes.c_cc[VSUSP] = 0x1a;
    modes.c_cc[VEOF] = 0x04;
    return modes;
}

TEST(PosixInput, TheWaitReturnsOnInputOnTimeOutAndAtTheEnd) {
    Pipe pipe;
    Pipe other;
    EXPECT_FALSE(wait_for_input(pipe.read_end, 0.0).input);
    EXPECT_FALSE(wait_for_input(pipe.read_end, 0.02, other.read_end).input);
    pipe.send("q");
    EXPECT_TRUE(wait_for_input(pipe.read_end, 0.0).input);
    EXPECT_TRUE(wait_for_input(pipe.read_end, -1).input);
    // Each descriptor waited on says so apart; one not waited on never does.
    other.send("x");
    const Waited both = wait_for_input(pipe.read_end, -1, other.read_end);
    EXPECT_TRUE(both.input);
    EXPECT_TRUE(both.other);
    const Waited other_only = wait_for_input(-1, -1, other.read_end);
    EXPECT_FALSE(other_only.input);
    EXPECT_TRUE(other_only.other);

    Pipe hung_up;
    hung_up.hang_up();
    EXPECT_TRUE(wait_for_input(hung_up.read_end, -1).input);
}

TEST(PosixInput, ReadsWhatArrivedAndTakesOnlyAnEndForTheEnd) {
    Pipe pipe;
    ASSERT_EQ(::fcntl(pipe.read_end, F_SETFL, ::fcntl(pipe.read_end, F_GETFL) | O_NONBLOCK), 0);
    std::array<char, 8> buffer{};
    // A descriptor some earlier program left non-blocking, with nothing in it.
    EXPECT_EQ(read_some(pipe.read_end, buffer.data(), buffer.size()).what, Read::NothingYet);
    pipe.send("abcdefghij");
    const ReadSome first = read_some(pipe.read_end, buffer.data(), buffer.size());
    EXPECT_EQ(first.what, Read::Bytes);
    EXPECT_EQ(std::string_view(buffer.data(), first.size), "abcdefgh");
    EXPECT_EQ(read_some(pipe.read_end, buffer.data(), buffer.size()).size, 2U);
    pipe.hang_up();
    EXPECT_EQ(read_some(pipe.read_end, buffer.data(), buffer.size()).what, Read::Ended);
}

// How the line a prompt reads ends, if the bytes of one read end it.
std::optional<LineEnd> line_end_of(std::string_view bytes, const termios& modes) {
    KeyDecoder decoder;
    std::vector<InputEvent> events;
    decoder.feed(bytes, events);
    for (const InputEvent& event : events) {
        if (const auto end = line_end_at(event, modes, !bytes.empty() && bytes.back() == '\n')) {
            return end;
        }
    }
    return std::nullopt;
}

TEST(PosixInput, APromptsLineEndsAtEnterInEveryFormAndAtTheControlCharacters) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::optional<LineEnd> end;
        cc_t interrupt = 0x03;
    };
    const Case cases[] = {
        {"a line", "abc\n", LineEnd::Enter},
        {"a carriage return the line discipline did not turn", "\r", LineEnd::EnterKey},
        {"Enter as a protocol key", "\x1b[13u", LineEnd::EnterKey},
        {"its release is no Enter", "\x1b[13;1:3u\x1b[13;129u", LineEnd::EnterKey},
        {"keypad Enter", "\x1b[57414u", LineEnd::EnterKey},
        {"Ctrl+C as input", "ab\x03", LineEnd::Interrupt},
        {"Ctrl+C as a protocol key", "\x1b[99;5u", LineEnd::Interrupt},
        {"Ctrl+\\ as a protocol key", "\x1b[92;5u", LineEnd::Quit},
        {"Ctrl+Z as input", "\x1a", LineEnd::Suspend},
        {"Ctrl+Z as a protocol key", "\x1b[122;5u", LineEnd::Suspend},
        {"Ctrl+D as a protocol key", "\x1b[100;5u", LineEnd::InputEnded},
        {"stty intr ^X: Ctrl+X interrupts", "\x1b[120;5u", LineEnd::Interrupt, 0x18},
        {"stty intr ^X: Ctrl+C is nothing", "\x1b[99;5u\n", LineEnd::Enter, 0x18},
        {"no Enter yet", "\x1b[97u\x1b[97;1:3uabc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        termios modes = modes_as_found();
        modes.c_cc[VINTR] = c.interrupt;
        EXPECT_EQ(line_end_of(c.bytes, modes), c.end);
    }
}

}  // namespace
}  // namespace kirbalush::posix
