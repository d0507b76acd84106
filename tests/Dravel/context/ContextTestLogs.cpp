#include "ContextTestLogs.h"

namespace dravel::testing_support {

std::shared_ptr<platform::CapturingLogHandler> contextLogs() {
    static auto handler = [] {
        auto capture = std::make_shared<platform::CapturingLogHandler>(platform::LogLevel::trace);
        platform::LoggingSystem::reset();
        platform::LoggingSystem::bootstrap([capture](const std::string&) { return capture; }, platform::LogLevel::trace);
        return capture;
    }();
    return handler;
}

std::vector<std::string> contextMessagesOn(std::string_view label) {
    std::vector<std::string> out;
    for (const auto& record : contextLogs()->records())
        if (record.label == label) out.push_back(record.message);
    return out;
}

std::string contextMetadataOf(std::string_view message, std::string_view key) {
    std::string value;
    for (const auto& record : contextLogs()->records()) {
        if (record.message != message) continue;
        for (const auto& [k, v] : record.metadata)
            if (k == key) value = v.description();
    }
    return value;
}

}  // namespace dravel::testing_support
