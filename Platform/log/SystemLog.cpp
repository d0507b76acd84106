#include "Platform/log/SystemLog.h"

#include "Platform/log/LogText.h"

#include <unistd.h>

#include <cerrno>

namespace dravel::platform {

std::string_view toString(SystemLogType type) {
    switch (type) {
    case SystemLogType::debug: return "debug";
    case SystemLogType::info: return "info";
    case SystemLogType::error: return "error";
    case SystemLogType::fault: return "fault";
    }
    return "info";
}

std::shared_ptr<SystemLog> SystemLog::standard() {
    static const std::shared_ptr<SystemLog> log = std::make_shared<StandardErrorSystemLog>();
    return log;
}

namespace {

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void StandardErrorSystemLog::write(SystemLogType type, std::string_view subsystem, std::string_view category,
                                   std::string_view message) {
    if (!isEnabled(type)) return;
    // One line whatever the message holds, and nothing that acts on a terminal.
    const std::string escaped = reword_ ? escapedLogText(reword_(message)) : escapedLogText(message);
    std::string line;
    line.reserve(subsystem.size() + category.size() + escaped.size() + 16);
    line.append(subsystem).append(" [").append(category).append("] ").append(toString(type)).append(": ");
    line.append(escaped).push_back('\n');
    std::lock_guard lock(mutex_);
    writeAll(STDERR_FILENO, line);
}

void CapturingSystemLog::write(SystemLogType type, std::string_view subsystem, std::string_view category,
                               std::string_view message) {
    if (!isEnabled(type)) return;
    std::lock_guard lock(mutex_);
    entries_.push_back({type, std::string(subsystem), std::string(category), std::string(message)});
}

std::vector<CapturingSystemLog::Entry> CapturingSystemLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

bool CapturingSystemLog::contains(std::string_view message) const {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
        if (entry.message == message) return true;
    }
    return false;
}

}  // namespace dravel::platform
