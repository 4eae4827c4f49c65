// The POSIX input pump on pipes: the wait, the read, and the end of input.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "posix_input.h"

namespace kirbalush::posix {
namespace {

struct Pipe {
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~Pipe() {
        ::close(read_end);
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

TEST(PosixInput, TheWaitReturnsOnInputOnTimeOutAndAtTheEnd) {
    Pipe pipe;
    EXPECT_EQ(wait_for_input(pipe.read_end, 0.0), Wait::TimedOut);
    EXPECT_EQ(wait_for_input(pipe.read_end, 0.02), Wait::TimedOut);
    pipe.send("q");
    EXPECT_EQ(wait_for_input(pipe.read_end, 0.0), Wait::Ready);
    EXPECT_EQ(wait_for_input(pipe.read_end, -1), Wait::Ready);

    Pipe hung_up;
    hung_up.hang_up();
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
    pipe.send("113u");
    EXPECT_TRUE(pump.read_events(1.0, events));
    const std::vector<InputEvent> expected = {
        {InputKind::Press, Key::Up}, {InputKind::Press, Key::Space}, {InputKind::Press, Key::Q}};
    EXPECT_EQ(events, expected);

    pipe.hang_up();
    EXPECT_FALSE(pump.read_events(1.0, events));
}

TEST(PosixInput, ANonBlockingDescriptorIsWaitedOnNotTakenForTheEnd) {
    Pipe pipe;
    ASSERT_EQ(::fcntl(pipe.read_end, F_SETFL, ::fcntl(pipe.read_end, F_GETFL) | O_NONBLOCK), 0);
    InputPump pump(pipe.read_end);
    std::vector<InputEvent> events;
    EXPECT_TRUE(pump.read_events(0.0, events));

    std::thread typist([&pipe] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pipe.send("abc");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pipe.send("\n");
    });
    EXPECT_TRUE(pump.read_line());
    typist.join();

    pipe.hang_up();
    EXPECT_FALSE(pump.read_line());
}

}  // namespace
}  // namespace kirbalush::posix
