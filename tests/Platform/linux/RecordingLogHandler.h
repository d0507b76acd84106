#pragma once

// A log handler that keeps every message, for counting what a service said.

#include "Platform/log/Logger.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::testing {

class RecordingLogHandler final : public platform::BasicLogHandler {
public:
    RecordingLogHandler() : BasicLogHandler(platform::LogLevel::trace) {}
    void log(const platform::LogRecord& record) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(record.message);
    }
    std::shared_ptr<platform::LogHandler> clone() const override { return std::make_shared<RecordingLogHandler>(); }
    int count(std::string_view part) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& m : messages_) n += m.find(part) != std::string::npos;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

}  // namespace dravel::testing
