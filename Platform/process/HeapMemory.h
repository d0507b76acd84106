#pragma once

// The process's own heap. A large structure built on a worker thread leaves
// its scaffolding behind as free memory in that thread's heap, still counted
// as resident until the allocator gives the pages back; the builder asks
// for that once it is done.

namespace dravel::platform {

class HeapMemory {
public:
    // Returns the free pages of every heap of the process to the system;
    // the memory in use is untouched. Costs a walk over the free lists: call
    // it after a large build, never per keystroke.
    static void releaseFreePages();
};

}  // namespace dravel::platform
