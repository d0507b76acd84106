#include "Dravel/metrics/ProcessResourceSampler.h"

#include "Platform/process/ProcessMetrics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kChildMemory = 96u << 20;

// The processor time the calling process has used, in nanoseconds.
std::int64_t ownCPUNanoseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// A child that, once set up, on each byte from the parent burns 400 ms of
// processor time, then touches 96 MiB, then exits. It answers each step
// with the processor time it has used so far, as it reads it itself.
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
        if (!answer()) pid_ = -1;
    }
    ~BusyChild() {
        if (pid_ <= 0) return;
        ::close(toChild_[1]);  // the child's read fails and it exits
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(toParent_[0]);
    }
    int pid() const { return pid_; }
    // The child's processor time at its last answer.
    platform::Duration reportedCPUTime() const { return std::chrono::nanoseconds(reported_); }
    bool step() {
        char c = 'g';
        if (::write(toChild_[1], &c, 1) != 1) return false;
        return answer();
    }

private:
    bool answer() { return ::read(toParent_[0], &reported_, sizeof reported_) == sizeof reported_; }

    [[noreturn]] void run() {
        ::close(toChild_[1]);
        ::close(toParent_[0]);
        auto report = [this] {
            const std::int64_t used = ownCPUNanoseconds();
            if (::write(toParent_[1], &used, sizeof used) != sizeof used) ::_exit(1);
        };
        report();
        char c;
        if (::read(toChild_[0], &c, 1) != 1) ::_exit(1);
        const std::int64_t start = ownCPUNanoseconds();
        while (ownCPUNanoseconds() - start < 400'000'000) {
        }
        report();
        if (::read(toChild_[0], &c, 1) != 1) ::_exit(1);
        void* memory = ::mmap(nullptr, kChildMemory, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) ::_exit(1);
        for (std::size_t i = 0; i < kChildMemory; i += 4096) static_cast<volatile char*>(memory)[i] = 1;
        report();
        while (::read(toChild_[0], &c, 1) == 1) {
        }
        ::_exit(0);
    }

    int toChild_[2] = {-1, -1};
    int toParent_[2] = {-1, -1};
    int pid_ = -1;
    std::int64_t reported_ = 0;
};

// The share of one core that `used` makes over `interval`, in percent.
double percentOf(platform::Duration used, platform::Duration interval) {
    return 100.0 * std::chrono::duration<double>(used).count() / std::chrono::duration<double>(interval).count();
}

// The kernel counts processor time in ticks of 10 ms; a share taken from two
// readings may be off by one tick at either end.
double tickTolerancePercent(platform::Duration interval) {
    return percentOf(std::chrono::milliseconds(20), interval);
}

// What the sampler reports against what the child says it used: the child
// spends known processor time, however busy the machine is, and the
// sampler's figure is that time over the clock's interval. How long the
// touching of memory takes depends on the machine's load, so that step is
// judged by the child's own figure, not by a fixed share.
TEST(ProcessResourceSamplerTest, MeasuresAChildThatBurnsKnownCPUAndMemory) {
    platform::ManualClock clock;
    BusyChild child;
    ASSERT_GT(child.pid(), 0);
    ProcessResourceSampler sampler(clock, child.pid());
    const auto baseline = platform::ProcessMetrics::residentMemoryBytes(child.pid());
    ASSERT_TRUE(baseline.has_value());

    struct Step {
        const char* name;
        platform::Duration interval;
        platform::Duration leastUsed;  // what the child spends at the least
    };
    const Step steps[] = {{"burning 400 ms", 2s, 400ms}, {"touching 96 MiB", 1s, 0s}};
    platform::Duration reported = child.reportedCPUTime();
    SystemResourceSample sample;
    for (const Step& step : steps) {
        ASSERT_TRUE(child.step()) << step.name;
        clock.advance(step.interval);
        sample = sampler.sample();
        const platform::Duration used = child.reportedCPUTime() - reported;
        reported = child.reportedCPUTime();
        EXPECT_GE(used, step.leastUsed) << step.name;
        EXPECT_NEAR(sample.cpuPercent, percentOf(used, step.interval), tickTolerancePercent(step.interval))
            << step.name;
    }

    // The 96 MiB touched, and in a build with the address sanitizer the
    // eighth of it that the sanitizer's shadow of those pages takes.
    const double grownMiB =
        (static_cast<double>(sample.footprintBytes) - static_cast<double>(*baseline)) / (1 << 20);
    EXPECT_GE(grownMiB, 95.5);
    EXPECT_LE(grownMiB, 96.0 * 9 / 8 + 4);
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
