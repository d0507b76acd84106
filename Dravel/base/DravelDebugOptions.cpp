#include "Dravel/base/DravelDebugOptions.h"

#include "Platform/foundation/Text.h"

#include <mutex>
#include <optional>

namespace dravel {

namespace {

struct ProcessHolder {
    std::mutex mutex;
    std::optional<platform::ProcessInfo> process;
};

ProcessHolder& holder() {
    static ProcessHolder instance;
    return instance;
}

}  // namespace

bool DravelDebugOptions::isEnabled(const platform::ProcessInfo& process) {
    for (const auto& argument : process.arguments()) {
        if (argument == debugArgument) return true;
    }
    return false;
}

bool DravelDebugOptions::isEnabled() {
    auto& h = holder();
    std::lock_guard lock(h.mutex);
    if (!h.process) h.process = platform::ProcessInfo::current();
    return isEnabled(*h.process);
}

void DravelDebugOptions::setProcess(platform::ProcessInfo process) {
    auto& h = holder();
    std::lock_guard lock(h.mutex);
    h.process = std::move(process);
}

platform::LogLevel resolvedLogLevel(const platform::ProcessInfo& process) {
    if (auto value = process.environment(DravelDebugOptions::logLevelVariable)) {
        if (auto level = platform::parseLogLevel(platform::text::asciiLowercased(*value))) return *level;
    }
    return DravelDebugOptions::isEnabled(process) ? platform::LogLevel::trace : platform::LogLevel::info;
}

std::string logCategory(std::string_view label) {
    // Split at "." at most twice, dropping empty parts.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (parts.size() < 2) {
        auto dot = label.find('.', start);
        if (dot == std::string_view::npos) break;
        if (dot > start) parts.push_back(label.substr(start, dot - start));
        start = dot + 1;
    }
    std::string_view rest = label.substr(std::min(start, label.size()));
    // The remainder after two splits is the third part, as it is (further
    // dots included); an empty one is dropped.
    if (parts.size() < 2 || rest.empty()) return std::string(label);
    return std::string(rest);
}

}  // namespace dravel
