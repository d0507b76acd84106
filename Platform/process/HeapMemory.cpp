#include "Platform/process/HeapMemory.h"

#include <malloc.h>

namespace dravel::platform {

void HeapMemory::releaseFreePages() {
#if defined(__GLIBC__)
    (void)::malloc_trim(0);
#endif
}

}  // namespace dravel::platform
