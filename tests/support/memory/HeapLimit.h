#pragma once

// Runs `body` in a forked child whose heap may grow by at most
// `budgetBytes` over what the process held when it forked, and answers the
// child's exit status: what `body` returned, or kOverHeapLimit the moment an
// allocation would pass the budget (the child ends there, so a runaway never
// takes the machine's memory). Under the address sanitizer, which reserves
// terabytes of address space up front, the sanitizer's allocator counts
// every allocation; otherwise the child's address space is limited and a
// refused allocation ends it. A body that throws ends with 125.
//
// The child runs only `body` and ends without running destructors or leak
// checks; call it from a test's own thread before starting others.

#include <cstddef>
#include <functional>

namespace dravel::testing {

inline constexpr int kOverHeapLimit = 77;

int runWithHeapLimit(std::size_t budgetBytes, const std::function<int()>& body);

}  // namespace dravel::testing
