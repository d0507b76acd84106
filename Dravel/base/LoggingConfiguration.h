#pragma once

#include "Dravel/base/JSONLFileWriter.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/log/Logger.h"
#include "Platform/log/SystemLog.h"
#include "Platform/runloop/Clock.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace dravel {

// What logging is configured from.
struct LoggingOptions {
    platform::ProcessInfo process;                   // launch arguments and environment
    std::optional<std::filesystem::path> logFolder;  // absent: the files have no location
    std::shared_ptr<const platform::Clock> clock;    // timestamps of the files
    std::shared_ptr<platform::SystemLog> systemLog;  // absent: the standard one
};

// One logging configuration: which handlers serve which label, and the two
// shared JSON-lines writers ("dravel.jsonl", "llm-io.jsonl"), made on first
// use. Debug mode ("-dravel-debug") switches the files on.
class LoggingConfiguration : public std::enable_shared_from_this<LoggingConfiguration> {
public:
    static constexpr std::string_view eventLogFileName = "dravel.jsonl";
    static constexpr std::string_view llmIOLogFileName = "llm-io.jsonl";

    explicit LoggingConfiguration(LoggingOptions options);

    bool debugMode() const;
    bool fileSinks() const { return fileSinks_; }
    platform::LogLevel resolvedLogLevel() const;

    // The handler of a label:
    // - "com.dravel.llm-io": with file sinks an LLMIOFileHandler at trace,
    //   else a handler that drops everything;
    // - any other label: an OSLogHandler at the resolved level, followed with
    //   file sinks by a FileLogHandler at the same level.
    std::shared_ptr<platform::LogHandler> makeLogHandler(const std::string& label) const;
    std::shared_ptr<platform::LogHandler> makeLogHandler(const std::string& label, bool fileSinks) const;

    const std::shared_ptr<JSONLFileWriter>& eventLogWriter() const;
    const std::shared_ptr<JSONLFileWriter>& llmIOWriter() const;

    // Installs this configuration's factory in the facade. False when one
    // was installed already.
    bool install();

    // Logs "Logging initialized" at info with debug_mode, min_log_level,
    // file_sinks and, with file sinks and a file location, event_log and
    // llm_io_log (the two paths).
    void announceConfiguration(bool fileSinksInstalled, const platform::Logger& appLogger) const;

private:
    LoggingOptions options_;
    bool fileSinks_;
    mutable std::once_flag eventOnce_;
    mutable std::once_flag llmIOOnce_;
    mutable std::shared_ptr<JSONLFileWriter> eventWriter_;
    mutable std::shared_ptr<JSONLFileWriter> llmIOWriter_;
};

// What the composition root gets back from the logging bootstrap.
struct LoggingSetup {
    std::shared_ptr<LoggingConfiguration> configuration;
    bool debugMode = false;
    platform::LogLevel level = platform::LogLevel::info;
    std::optional<std::filesystem::path> eventLogPath;  // with file sinks and a log folder
    std::optional<std::filesystem::path> llmIOLogPath;
};

// Configures logging once per process from the launch arguments and
// environment: the log folder is the "Logs" folder of the program's name
// (from `Folders`), debug mode comes from `process`, and the configuration
// line is logged to "com.dravel.app". Later calls change nothing and return
// the first setup. Call it before any logger is used.
const LoggingSetup& bootstrapLogging(const platform::ProcessInfo& process,
                                     std::shared_ptr<const platform::Clock> clock,
                                     std::shared_ptr<platform::SystemLog> systemLog = nullptr);

}  // namespace dravel
