#include "RuntimeTestLogs.h"

#include <gtest/gtest.h>

namespace dravel::testing_support {

std::shared_ptr<platform::CapturingLogHandler> capturedLogs() {
    static auto handler = [] {
        auto capture = std::make_shared<platform::CapturingLogHandler>(platform::LogLevel::trace);
        platform::LoggingSystem::reset();
        platform::LoggingSystem::bootstrap([capture](const std::string&) { return capture; });
        return capture;
    }();
    return handler;
}

std::vector<std::string> messagesOn(std::string_view label) {
    std::vector<std::string> out;
    for (const auto& record : capturedLogs()->records()) {
        if (record.label == label) out.push_back(record.message);
    }
    return out;
}

bool logged(std::string_view label, std::string_view message) {
    for (const auto& record : capturedLogs()->records()) {
        if (record.label == label && record.message == message) return true;
    }
    return false;
}

std::string metadataOf(std::string_view message, std::string_view key) {
    std::string value;
    for (const auto& record : capturedLogs()->records()) {
        if (record.message != message) continue;
        for (const auto& [k, v] : record.metadata) {
            if (k == key) value = v.description();
        }
    }
    return value;
}

namespace {
class CaptureEnvironment : public ::testing::Environment {
public:
    void SetUp() override { capturedLogs(); }
};
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new CaptureEnvironment);
}  // namespace

}  // namespace dravel::testing_support
