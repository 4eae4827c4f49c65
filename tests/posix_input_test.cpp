// The POSIX input pump on pipes: the wait, the read, and the end of input.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "posix/posix_input.h"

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
    EXPECT_EQ(wait_for_input(pipe.read_end, 0.0), Wait::TimedOut);
    EXPECT_EQ(wait_for_input(pipe.read_end, 0.02), Wait::TimedOut);
    pipe.send("q");
    EXPECT_EQ(wait_for_input(pipe.read_end, 0.0), Wait::Ready);
    // Waiting consumes nothing, so the q is still there and this wait returns too.
    EXPECT_EQ(wait_for_input(pipe.read_end, -1), Wait::Ready);

    Pipe hung_up;
    hung_up.hang_up();
    // A closed write end counts as Ready, so that the read that follows can discover the end.
    EXPECT_EQ(wait_for_input(hung_up.read_end, -1), Wait::Ready);
}

TEST(PosixInput, ReadsWhatArrivedAsEventsAndTakesOnlyAnEndForTheEnd) {
    Pipe pipe;
    InputPump pump(pipe.read_end);
    std::vector<InputEvent> events;
    // Nothing to read within the time is not the end of input.
    EXPECT_TRUE(pump.read_events(0.01, events));
    EXPECT_TRUE(events.empty());

    pipe.send("\x1b[A \x1b[");  // the last sequence is cut short
    EXPECT_TRUE(pump.read_events(1.0, events));
    // Completes the sequence that the previous read left open: the pump has to keep its start and
    // join it with 113, the code of q. Events are appended, so the vector still holds the first
    // two.
    pipe.send("113u");
    EXPECT_TRUE(pump.read_events(1.0, events));
    const std::vector<InputEvent> expected = {
        {InputKind::Press, Key::Up}, {InputKind::Typed, Key::Space}, {InputKind::Press, Key::Q}};
    EXPECT_EQ(events, expected);

    pipe.hang_up();
    EXPECT_FALSE(pump.read_events(1.0, events));
}

TEST(PosixInput, ANonBlockingDescriptorIsWaitedOnNotTakenForTheEnd) {
    Pipe pipe;
    ASSERT_EQ(::fcntl(pipe.read_end, F_SETFL, ::fcntl(pipe.read_end, F_GETFL) | O_NONBLOCK), 0);
    InputPump pump(pipe.read_end);
    std::vector<InputEvent> events;
    // Reading an empty non-blocking pipe fails rather than returning 0, and only 0 means the end.
    EXPECT_TRUE(pump.read_events(0.0, events));

    std::thread typist([&pipe] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pipe.send("abc");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pipe.send("\n");
    });
    EXPECT_EQ(pump.read_line(modes_as_found()), LineEnd::Enter);
    // Joined before hang_up(), because the thread writes to the end that closes there.
    typist.join();

    pipe.hang_up();
    EXPECT_EQ(pump.read_line(modes_as_found()), LineEnd::InputEnded);
}

TEST(PosixInput, APromptsWaitEndsAtEnterInEveryFormAtTheControlCharactersAndAtTheEnd) {
    struct Case {
        const char* name;
        std::string_view bytes;
        LineEnd end;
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
        {"no Enter before the end", "\x1b[97u\x1b[97;1:3uabc", LineEnd::InputEnded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe;
        InputPump pump(pipe.read_end);
        pipe.send(c.bytes);
        // With the write end closed, a case whose bytes end nothing gives InputEnded instead of
        // waiting forever.
        pipe.hang_up();
        termios modes = modes_as_found();
        // Ctrl+X is 0x78 & 0x1f = 0x18, so with that as the interrupt character 120;5 interrupts,
        // while 99;5, which is 0x03, is passed over until the newline.
        modes.c_cc[VINTR] = c.interrupt;
        EXPECT_EQ(pump.read_line(modes), c.end);
    }
}

}  // namespace
}  // namespace kirbalush::posix
