#pragma once

// Heap allocations counted for the benchmarks. A program that links this
// library has every global operator new and delete replaced (all forms:
// arrays, over-aligned, non-throwing), and each allocation request is counted
// and shown to the observer, whichever thread makes it.
//
// The replacements live in the same object as the functions below, so a
// benchmark that calls one of them is sure to link them in.

#include <cstddef>

namespace dravel::bench {

// The allocation requests since the program started, on every thread.
std::size_t allocationCount() noexcept;

// Called with the size of each allocation request, on the thread that makes
// it, from inside operator new: it must not allocate, and should be cheap.
using AllocationObserver = void (*)(std::size_t size) noexcept;

// Sets the observer (null, the default, for none).
void setAllocationObserver(AllocationObserver observer) noexcept;

}  // namespace dravel::bench
