#include "bench/support/AllocationCounting.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace dravel::bench {
namespace {

std::atomic<std::size_t> gAllocations{0};
std::atomic<AllocationObserver> gObserver{nullptr};

void note(std::size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (const AllocationObserver observer = gObserver.load(std::memory_order_relaxed)) observer(size);
}

// One attempt, null when it fails. A request of zero bytes gets one byte, so
// that every allocation has its own address.
void* tryAllocate(std::size_t size, std::size_t alignment) noexcept {
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    // posix_memalign takes any power of two from the size of a pointer up,
    // and its memory goes back with free() as malloc's does.
    void* p = nullptr;
    return ::posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) == 0 ? p : nullptr;
}

// As the standard's operator new: on failure, the new-handler runs and the
// allocation is tried again; without a handler, std::bad_alloc.
void* allocate(std::size_t size, std::size_t alignment) {
    note(size);
    for (;;) {
        if (void* p = tryAllocate(size, alignment)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

// The non-throwing forms: null where the throwing form would throw.
void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept {
    note(size);
    for (;;) {
        if (void* p = tryAllocate(size, alignment)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) return nullptr;
        try {
            handler();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
}

constexpr std::size_t kDefaultAlignment = alignof(std::max_align_t);

}  // namespace

std::size_t allocationCount() noexcept { return gAllocations.load(std::memory_order_relaxed); }

void setAllocationObserver(AllocationObserver observer) noexcept {
    gObserver.store(observer, std::memory_order_relaxed);
}

}  // namespace dravel::bench

using dravel::bench::allocate;
using dravel::bench::allocateOrNull;
using dravel::bench::kDefaultAlignment;

void* operator new(std::size_t size) { return allocate(size, kDefaultAlignment); }
void* operator new[](std::size_t size) { return allocate(size, kDefaultAlignment); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size, kDefaultAlignment); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, kDefaultAlignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}

// Every form's memory, aligned or not, comes from malloc or posix_memalign
// and goes back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
