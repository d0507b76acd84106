#include "Platform/runloop/FileWatch.h"
#include "Platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

using namespace dravel::platform;
using namespace std::chrono_literals;

namespace {

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        closeWriter();
    }
    void closeWriter() {
        if (write >= 0) ::close(write);
        write = -1;
    }
    void send(const std::string& text) const { ASSERT_EQ(::write(write, text.data(), text.size()), ssize_t(text.size())); }
};

// Reads what is there without blocking; false at the end of the stream.
bool readAll(int fd, std::string& into) {
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
        else return n < 0;
    }
}

}  // namespace

TEST(FileWatchTest, DeliversEachReadinessOnTheLoopThreadAndEndsAtHangUp) {
    ManualClock clock;
    RunLoop loop(clock);
    Pipe pipe;
    std::string received;
    bool ended = false;
    bool onMainThread = true;
    FileWatch watch(loop, pipe.read, [&] {
        onMainThread = onMainThread && loop.isMainThread();
        if (!readAll(pipe.read, received)) ended = true;
    });

    // Nothing written: the loop gets no work.
    EXPECT_FALSE(loop.runUntil([&] { return !received.empty(); }, 50ms));
    EXPECT_EQ(watch.deliveries(), 0u);

    pipe.send("one ");
    ASSERT_TRUE(loop.runUntil([&] { return received == "one "; }, 10s));
    pipe.send("two");
    ASSERT_TRUE(loop.runUntil([&] { return received == "one two"; }, 10s));
    pipe.closeWriter();
    ASSERT_TRUE(loop.runUntil([&] { return ended; }, 10s));
    EXPECT_TRUE(onMainThread);
}

TEST(FileWatchTest, AWatchEndedBeforeItsPostedWorkRunsCallsNothing) {
    ManualClock clock;
    RunLoop loop(clock);
    Pipe pipe;
    int calls = 0;
    auto watch = std::make_unique<FileWatch>(loop, pipe.read, [&] { ++calls; });
    pipe.send("x");
    // The readiness is posted; the watch ends before the loop runs it.
    ASSERT_TRUE(loop.waitForPostedWork(10s));
    watch.reset();
    loop.drain();
    EXPECT_EQ(calls, 0);
}
