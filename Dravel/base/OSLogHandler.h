#pragma once

#include "Platform/log/Logger.h"
#include "Platform/log/SystemLog.h"

#include <memory>
#include <string>

namespace dravel {

// Writes a label's records to the system log (subsystem "com.dravel.app", the
// label's category): the message text alone, as the log type of its level
// (trace and debug as debug, info and notice as info, warning and error as
// error, critical as fault), nothing when the system log has that type
// disabled. Its metadata is kept but never written. A record that carries the
// user's text is not written here at all.
class OSLogHandler final : public platform::BasicLogHandler {
public:
    static constexpr std::string_view subsystem = "com.dravel.app";

    OSLogHandler(platform::LogLevel level, std::string category, std::shared_ptr<platform::SystemLog> systemLog);

    void log(const platform::LogRecord& record) override;
    std::shared_ptr<platform::LogHandler> clone() const override { return std::make_shared<OSLogHandler>(*this); }

    const std::string& category() const { return category_; }
    static platform::SystemLogType logType(platform::LogLevel level);

private:
    std::string category_;
    std::shared_ptr<platform::SystemLog> systemLog_;
};

}  // namespace dravel
