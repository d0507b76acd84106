#include "tests/support/memory/HeapLimit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator interface (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
#endif

namespace dravel::testing {

namespace {

#if defined(__SANITIZE_ADDRESS__)
std::atomic<std::size_t> grown{0};
std::size_t budget = 0;

void noteAllocation(const volatile void*, std::size_t size) {
    if (grown.fetch_add(size, std::memory_order_relaxed) + size > budget) _exit(kOverHeapLimit);
}
void noteRelease(const volatile void* pointer) {
    grown.fetch_sub(__sanitizer_get_allocated_size(pointer), std::memory_order_relaxed);
}

bool limitHeap(std::size_t budgetBytes) {
    budget = budgetBytes;
    return __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteRelease) != 0;
}
#else
// The process's address space now, from /proc (VmSize, in KiB).
std::size_t addressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

bool limitHeap(std::size_t budgetBytes) {
    const std::size_t now = addressSpaceBytes();
    if (now == 0) return false;
    const rlimit limit{now + budgetBytes, now + budgetBytes};
    // An allocation the limit refuses ends the child before anything can
    // catch the failure and carry on.
    std::set_new_handler([] { _exit(kOverHeapLimit); });
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}
#endif

}  // namespace

int runWithHeapLimit(std::size_t budgetBytes, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (!limitHeap(budgetBytes)) _exit(126);
        int result = 125;
        try {
            result = body();
        } catch (...) {
        }
        _exit(result);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace dravel::testing
