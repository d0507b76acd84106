#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel::platform {

enum class LogLevel { trace, debug, info, notice, warning, error, critical };

std::string_view toString(LogLevel level);
std::optional<LogLevel> parseLogLevel(std::string_view text);

// key=value metadata of one record, in the order given.
using LogMetadata = std::vector<std::pair<std::string, std::string>>;

struct LogRecord {
    std::string label;
    LogLevel level = LogLevel::info;
    std::string message;
    LogMetadata metadata;
    std::source_location location;
    std::chrono::system_clock::time_point time;
};

// Where records go. Handlers are called from any thread and must be safe so.
class LogHandler {
public:
    virtual ~LogHandler() = default;
    virtual void log(const LogRecord& record) = 0;
};

// The logging facade: one logger per label. A logger asks the bootstrapped
// factory for its handler and level when it is made.
class Logger {
public:
    explicit Logger(std::string label);

    const std::string& label() const { return label_; }
    LogLevel level() const { return level_; }
    bool enabled(LogLevel level) const { return level >= level_; }

    void log(LogLevel level, std::string message, LogMetadata metadata = {},
             std::source_location location = std::source_location::current()) const;

    void trace(std::string message, LogMetadata metadata = {},
               std::source_location location = std::source_location::current()) const {
        log(LogLevel::trace, std::move(message), std::move(metadata), location);
    }
    void debug(std::string message, LogMetadata metadata = {},
               std::source_location location = std::source_location::current()) const {
        log(LogLevel::debug, std::move(message), std::move(metadata), location);
    }
    void info(std::string message, LogMetadata metadata = {},
              std::source_location location = std::source_location::current()) const {
        log(LogLevel::info, std::move(message), std::move(metadata), location);
    }
    void notice(std::string message, LogMetadata metadata = {},
                std::source_location location = std::source_location::current()) const {
        log(LogLevel::notice, std::move(message), std::move(metadata), location);
    }
    void warning(std::string message, LogMetadata metadata = {},
                 std::source_location location = std::source_location::current()) const {
        log(LogLevel::warning, std::move(message), std::move(metadata), location);
    }
    void error(std::string message, LogMetadata metadata = {},
               std::source_location location = std::source_location::current()) const {
        log(LogLevel::error, std::move(message), std::move(metadata), location);
    }
    void critical(std::string message, LogMetadata metadata = {},
                  std::source_location location = std::source_location::current()) const {
        log(LogLevel::critical, std::move(message), std::move(metadata), location);
    }

private:
    std::string label_;
    LogLevel level_;
    std::shared_ptr<LogHandler> handler_;
};

// The process-wide logging configuration. `bootstrap` installs the factory
// that gives each label its handler and the level new loggers start with;
// loggers made before it write to standard error at info.
class LoggingSystem {
public:
    using HandlerFactory = std::function<std::shared_ptr<LogHandler>(const std::string& label)>;
    static void bootstrap(HandlerFactory factory, LogLevel level);
    // Back to the state before any bootstrap (tests).
    static void reset();
};

// Writes the message text to standard error, as the system log stand-in.
class StandardErrorLogHandler final : public LogHandler {
public:
    explicit StandardErrorLogHandler(std::string label);
    void log(const LogRecord& record) override;

private:
    std::string label_;
};

// Keeps every record for tests to read back.
class CapturingLogHandler final : public LogHandler {
public:
    void log(const LogRecord& record) override;
    std::vector<LogRecord> records() const;
    bool contains(std::string_view message) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

}  // namespace dravel::platform
