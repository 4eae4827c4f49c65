// Output on POSIX: every byte arrives, also through a non-blocking descriptor
// whose reader is slower than the writer.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "posix/posix_output.h"

namespace kirbalush::posix {
namespace {

TEST(PosixOutput, WritesEverythingThroughAFullNonBlockingPipe) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);

    std::string sent;
    // Running numbers make every stretch of the text different, so a lost, repeated or reordered
    // chunk shows in the comparison. 512 KiB is far more than a pipe usually holds, so the writer
    // meets a full pipe while the reader sleeps.
    for (int i = 0; sent.size() < std::size_t{512} * 1024; ++i) {
        sent += std::to_string(i) + ' ';
    }
    std::string received;
    std::thread reader([&received, read_end = ends[0]] {
        char buffer[4096];
        for (ssize_t got = 0; (got = ::read(read_end, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(got));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    write_all(ends[1], sent);
    ::close(ends[1]);
    // The reader's loop ends at end of file, which needs the write end closed first. After the
    // join no other thread touches `received`.
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

}  // namespace
}  // namespace kirbalush::posix
