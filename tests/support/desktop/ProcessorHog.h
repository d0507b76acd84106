#pragma once

// A busy machine for a test of the real desktop: a few of the processors
// the test may run on (the last ones of its affinity), each kept busy by a
// spinning thread of the hog's own, and the test itself (every thread of
// it, and so the programs it starts from then on) made to run on those
// alone; a program started before is squeezed onto them with `squeeze`.
// Everything then competes with the spinners, as on a loaded machine with
// few processors, without busying the rest of a shared machine. The test
// and the programs squeezed get their own processors back when the hog goes.

#include <sched.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace dravel::testing {

class ProcessorHog {
public:
    explicit ProcessorHog(int processors = 2);
    ~ProcessorHog();
    ProcessorHog(const ProcessorHog&) = delete;
    ProcessorHog& operator=(const ProcessorHog&) = delete;

    // Puts every thread of process `pid` on the hog's processors.
    void squeeze(int pid);
    int processorCount() const { return static_cast<int>(processors_.size()); }

private:
    static void pinThreadsOf(int pid, const cpu_set_t& set);

    std::vector<int> processors_;
    cpu_set_t busy_{};
    cpu_set_t before_{};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
    std::vector<std::pair<int, cpu_set_t>> squeezed_;
};

}  // namespace dravel::testing
