#include "Dravel/metrics/ProcessResourceSampler.h"

#include "Platform/process/ProcessMetrics.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kChildMemory = 96u << 20;

// A child that, once set up, on each byte from the parent burns 400 ms of
// processor time, then touches 96 MiB, then exits; it answers each step with
// a byte.
class BusyChild {
public:
    BusyChild() {
        if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) run();
        ::close(toChild_[0]);
        ::close(toParent_[1]);
        // The child says when it is set up, so that its start-up time falls
        // before the sampler's first reading, not into the measured burn.
        char ready = 0;
        if (::read(toParent_[0], &ready, 1) != 1) pid_ = -1;
    }
    ~BusyChild() {
        if (pid_ <= 0) return;
        ::close(toChild_[1]);  // the child's read fails and it exits
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(toParent_[0]);
    }
    int pid() const { return pid_; }
    bool step() {
        char c = 'g';
        if (::write(toChild_[1], &c, 1) != 1) return false;
        return ::read(toParent_[0], &c, 1) == 1;
    }

private:
    [[noreturn]] void run() {
        ::close(toChild_[1]);
        ::close(toParent_[0]);
        if (::write(toParent_[1], "r", 1) != 1) ::_exit(1);
        char c;
        if (::read(toChild_[0], &c, 1) != 1) ::_exit(1);
        auto cpuNanoseconds = [] {
            timespec t{};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return t.tv_sec * 1'000'000'000L + t.tv_nsec;
        };
        const long start = cpuNanoseconds();
        while (cpuNanoseconds() - start < 400'000'000L) {
        }
        if (::write(toParent_[1], "b", 1) != 1) ::_exit(1);
        if (::read(toChild_[0], &c, 1) != 1) ::_exit(1);
        void* memory = ::mmap(nullptr, kChildMemory, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) ::_exit(1);
        for (std::size_t i = 0; i < kChildMemory; i += 4096) static_cast<volatile char*>(memory)[i] = 1;
        if (::write(toParent_[1], "m", 1) != 1) ::_exit(1);
        while (::read(toChild_[0], &c, 1) == 1) {
        }
        ::_exit(0);
    }

    int toChild_[2] = {-1, -1};
    int toParent_[2] = {-1, -1};
    int pid_ = -1;
};

TEST(ProcessResourceSamplerTest, MeasuresAChildThatBurnsKnownCPUAndMemory) {
    platform::ManualClock clock;
    BusyChild child;
    ASSERT_GT(child.pid(), 0);
    // The child's processor time before it starts burning is near zero.
    auto before = platform::ProcessMetrics::cpuTime(child.pid());
    ASSERT_TRUE(before.has_value());
    ProcessResourceSampler sampler(clock, child.pid());
    const auto baseline = platform::ProcessMetrics::residentMemoryBytes(child.pid());
    ASSERT_TRUE(baseline.has_value());

    ASSERT_TRUE(child.step());
    clock.advance(2s);
    const SystemResourceSample burning = sampler.sample();
    // 400 ms of processor time over two seconds, within the kernel's tick.
    EXPECT_GE(burning.cpuPercent, 19.5);
    EXPECT_LE(burning.cpuPercent, 21.5);

    ASSERT_TRUE(child.step());
    clock.advance(1s);
    const SystemResourceSample holding = sampler.sample();
    EXPECT_LE(holding.cpuPercent, 15.0);  // only the page faults of the touching
    const double grownMiB =
        (static_cast<double>(holding.footprintBytes) - static_cast<double>(*baseline)) / (1 << 20);
    EXPECT_GE(grownMiB, 95.5);
    EXPECT_LE(grownMiB, 104.0);
}

TEST(ProcessResourceSamplerTest, AProcessThatIsGoneReadsAsZero) {
    platform::ManualClock clock;
    int pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProcessResourceSampler sampler(clock, pid);
    clock.advance(1s);
    EXPECT_EQ(sampler.sample(), (SystemResourceSample{0, 0}));
}

TEST(ProcessResourceSamplerTest, ReadsItsOwnProcess) {
    platform::ManualClock clock;
    ProcessResourceSampler sampler(clock);
    clock.advance(1s);
    const auto sample = sampler.sample();
    EXPECT_GE(sample.cpuPercent, 0.0);
    EXPECT_GT(sample.footprintBytes, 1u << 20);
}

TEST(ProcessMetricsTest, ParsesStatAndStatusTexts) {
    // A command name with spaces and parentheses; utime 150, stime 50 ticks.
    const std::string stat =
        "4242 (we ird) (name)) S 1 4242 4242 0 -1 4194560 100 0 0 0 150 50 0 0 20 0 1 0 12345 1000 200";
    EXPECT_EQ(platform::ProcessMetrics::parseStatCPUTime(stat, 100), platform::Duration(2s));
    EXPECT_EQ(platform::ProcessMetrics::parseStatCPUTime("4242 (x) S 1 2", 100), std::nullopt);
    EXPECT_EQ(platform::ProcessMetrics::parseStatCPUTime("no parenthesis", 100), std::nullopt);

    struct Case {
        std::string status;
        std::optional<std::uint64_t> bytes;
    };
    const Case cases[] = {
        {"Name:\tx\nVmPeak:\t  9000 kB\nVmRSS:\t    2048 kB\nRssAnon:\t 100 kB\n", 2048u * 1024},
        {"Name:\tkthread\nThreads:\t1\n", std::nullopt},
        {"VmRSS:\t  abc kB\n", std::nullopt},
        {"VmRSS:\t  12", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::ProcessMetrics::parseStatusResidentBytes(c.status), c.bytes) << c.status;
}

}  // namespace
}  // namespace dravel
