#include "Platform/x11/ProcessApplicationCache.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace dravel::platform::x11 {

ProcessApplicationCache::ProcessApplicationCache(std::filesystem::path processRoot, std::size_t capacity)
    : processRoot_(std::move(processRoot)), capacity_(capacity), realProcesses_(processRoot_ == "/proc") {}

ProcessApplicationCache::~ProcessApplicationCache() {
    for (Entry& entry : entries_) close(entry);
}

void ProcessApplicationCache::close(Entry& entry) {
    if (entry.processDescriptor >= 0) ::close(entry.processDescriptor);
    entry.processDescriptor = -1;
}

std::optional<std::string> ProcessApplicationCache::startTime(std::int32_t processIdentifier) const {
    std::ifstream in(processRoot_ / std::to_string(processIdentifier) / "stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // The fields after the command's name, which may hold spaces and
    // parentheses: the state is the third field, the start time the 22nd.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22; ++index)
        if (!(fields >> field)) return std::nullopt;
    return field;
}

bool ProcessApplicationCache::stillRunning(const Entry& entry) const {
    if (entry.processDescriptor >= 0) {
        // Readable once the process has ended.
        pollfd ended{entry.processDescriptor, POLLIN, 0};
        return ::poll(&ended, 1, 0) == 0;
    }
    return startTime(entry.application.processIdentifier) == entry.startTime;
}

std::optional<RunningApplication> ProcessApplicationCache::find(std::int32_t processIdentifier) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->application.processIdentifier != processIdentifier) continue;
        if (!stillRunning(*it)) {
            close(*it);
            entries_.erase(it);
            return std::nullopt;
        }
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().application;
    }
    return std::nullopt;
}

void ProcessApplicationCache::store(const RunningApplication& application) {
    const std::int32_t pid = application.processIdentifier;
    const auto started = startTime(pid);
    if (!started) return;
    Entry entry{application, *started, -1};
    if (realProcesses_) {
        entry.processDescriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        // The descriptor is of the process that holds the identifier now:
        // the one that was read, unless it started since.
        if (entry.processDescriptor >= 0 && startTime(pid) != entry.startTime) {
            close(entry);
            return;
        }
    }
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->application.processIdentifier == pid) {
            close(*it);
            entries_.erase(it);
            break;
        }
    entries_.push_front(std::move(entry));
    while (entries_.size() > capacity_) {
        close(entries_.back());
        entries_.pop_back();
    }
}

}  // namespace dravel::platform::x11
