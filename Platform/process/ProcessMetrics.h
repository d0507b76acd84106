#pragma once

// CPU time and memory figures of a running process, read from the kernel
// (/proc/<pid>/stat and /proc/<pid>/status). Cheap enough to call every
// second: each reading is one read of one small file into a stack buffer.

#include "Platform/runloop/Clock.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace dravel::platform {

class ProcessMetrics {
public:
    // Processor time the process has used so far, user plus system, over
    // all its threads; none when the process does not exist or its figures
    // cannot be read. The kernel counts in clock ticks (usually 10 ms).
    static std::optional<Duration> cpuTime(int processIdentifier);
    static std::optional<Duration> ownCPUTime();

    // The process's resident set (VmRSS) in bytes; none when unreadable.
    static std::optional<std::uint64_t> residentMemoryBytes(int processIdentifier);
    static std::optional<std::uint64_t> ownResidentMemoryBytes();

    // The parsers behind the readings. `stat` is the one line of
    // /proc/<pid>/stat (the command name in parentheses may hold spaces and
    // parentheses); `status` the text of /proc/<pid>/status.
    static std::optional<Duration> parseStatCPUTime(std::string_view stat, long ticksPerSecond);
    static std::optional<std::uint64_t> parseStatusResidentBytes(std::string_view status);
};

}  // namespace dravel::platform
