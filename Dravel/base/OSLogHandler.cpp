#include "Dravel/base/OSLogHandler.h"

namespace dravel {

using platform::LogLevel;
using platform::SystemLogType;

OSLogHandler::OSLogHandler(LogLevel level, std::string category, std::shared_ptr<platform::SystemLog> systemLog)
    : BasicLogHandler(level),
      category_(std::move(category)),
      systemLog_(systemLog ? std::move(systemLog) : platform::SystemLog::standard()) {}

SystemLogType OSLogHandler::logType(LogLevel level) {
    switch (level) {
    case LogLevel::trace:
    case LogLevel::debug: return SystemLogType::debug;
    case LogLevel::info:
    case LogLevel::notice: return SystemLogType::info;
    case LogLevel::warning:
    case LogLevel::error: return SystemLogType::error;
    case LogLevel::critical: return SystemLogType::fault;
    }
    return SystemLogType::info;
}

void OSLogHandler::log(const platform::LogRecord& record) {
    // Field text, prompts and completions stay in the owner-only files.
    if (record.containsUserText) return;
    auto type = logType(record.level);
    if (!systemLog_->isEnabled(type)) return;
    systemLog_->write(type, subsystem, category_, record.message);
}

}  // namespace dravel
