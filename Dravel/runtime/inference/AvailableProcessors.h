#pragma once

#include <cstdint>

namespace dravel {

// The processors this process may run on: the logical ones of its affinity
// set, and the physical cores among them (distinct (package, core) pairs as
// the kernel's topology reports them; 0 when the topology cannot be read).
struct AvailableProcessors {
    unsigned logical = 0;
    std::int32_t physical = 0;

    static AvailableProcessors ofThisProcess();
    // How many threads decode: the physical cores, else llama.cpp's own rule
    // (every logical processor up to four, half of them beyond, four when
    // unknown), never more than the logical ones, less one for the main thread.
    std::int32_t decodingThreads() const;
};

}  // namespace dravel
