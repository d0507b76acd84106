#pragma once

// What each live process is as an application, read from its process folder
// once and kept while that very process lives. A process is known by its
// identifier and its start time (/proc/PID/stat), so an identifier the
// system hands to a new process is read afresh. Under the real /proc a
// process file descriptor tells when the process ends without reading
// anything; under another folder (a test's) the start time is read again at
// each question. At most `capacity` processes are kept, the one asked for
// least recently going first. Main thread.

#include "Platform/workspace/Workspace.h"

#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>

namespace dravel::platform::x11 {

class ProcessApplicationCache {
public:
    explicit ProcessApplicationCache(std::filesystem::path processRoot, std::size_t capacity = 16);
    ~ProcessApplicationCache();
    ProcessApplicationCache(const ProcessApplicationCache&) = delete;
    ProcessApplicationCache& operator=(const ProcessApplicationCache&) = delete;

    // The application kept for `processIdentifier`, while the same process
    // lives.
    std::optional<RunningApplication> find(std::int32_t processIdentifier);
    // Keeps `application` for the process that holds `processIdentifier` now.
    void store(const RunningApplication& application);

private:
    struct Entry {
        RunningApplication application;
        std::string startTime;
        int processDescriptor = -1;  // -1: none, the start time tells
    };
    std::optional<std::string> startTime(std::int32_t processIdentifier) const;
    bool stillRunning(const Entry& entry) const;
    void close(Entry& entry);

    std::filesystem::path processRoot_;
    std::size_t capacity_;
    bool realProcesses_;
    // Most recently asked for first.
    std::list<Entry> entries_;
};

}  // namespace dravel::platform::x11
