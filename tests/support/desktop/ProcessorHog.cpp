#include "tests/support/desktop/ProcessorHog.h"

#include <pthread.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace dravel::testing {

ProcessorHog::ProcessorHog(int processors) {
    CPU_ZERO(&before_);
    ::sched_getaffinity(0, sizeof before_, &before_);
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && static_cast<int>(processors_.size()) < processors; --cpu)
        if (CPU_ISSET(cpu, &before_)) processors_.push_back(cpu);
    CPU_ZERO(&busy_);
    for (int cpu : processors_) CPU_SET(cpu, &busy_);
    pinThreadsOf(static_cast<int>(::getpid()), busy_);
    for (int cpu : processors_) {
        spinners_.emplace_back([this, cpu] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
            while (!stop_.load(std::memory_order_relaxed)) {
            }
        });
    }
}

ProcessorHog::~ProcessorHog() {
    stop_ = true;
    for (std::thread& spinner : spinners_) spinner.join();
    pinThreadsOf(static_cast<int>(::getpid()), before_);
    for (const auto& [pid, set] : squeezed_) pinThreadsOf(pid, set);
}

void ProcessorHog::squeeze(int pid) {
    cpu_set_t own;
    CPU_ZERO(&own);
    if (::sched_getaffinity(pid, sizeof own, &own) != 0) return;
    squeezed_.emplace_back(pid, own);
    pinThreadsOf(pid, busy_);
}

void ProcessorHog::pinThreadsOf(int pid, const cpu_set_t& set) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        ::sched_setaffinity(std::stoi(task.path().filename().string()), sizeof set, &set);
}

}  // namespace dravel::testing
