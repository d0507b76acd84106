#pragma once

#include "Platform/log/LogMetadata.h"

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

class Clock;

// The seven levels, lowest first.
enum class LogLevel { trace, debug, info, notice, warning, error, critical };

// "trace", "debug", "info", "notice", "warning", "error", "critical".
std::string_view toString(LogLevel level);
// Exact match against the seven names (no trimming, no case folding).
std::optional<LogLevel> parseLogLevel(std::string_view text);

// The text of a record. A message that carries the user's own text (field
// text, prompts, completions) is marked with `userText(...)`: such a record is
// written only to the owner-only log files, never to standard error or the
// system log.
struct LogMessage {
    std::string text;
    bool containsUserText = false;

    LogMessage() = default;
    LogMessage(std::string value) : text(std::move(value)) {}
    LogMessage(std::string_view value) : text(value) {}
    LogMessage(const char* value) : text(value) {}

    static LogMessage userText(std::string value) {
        LogMessage message(std::move(value));
        message.containsUserText = true;
        return message;
    }
};

// What a handler receives.
struct LogRecord {
    std::string label;
    LogLevel level = LogLevel::info;
    std::string message;
    LogMetadata metadata;  // the record's own metadata, in the order given
    bool containsUserText = false;
    std::source_location location;
    std::chrono::system_clock::time_point time;  // from the logging system's clock
};

// Where records go. A handler has a minimum level, which the logger tests
// before calling `log` (handlers do not test it again), and metadata of its
// own, set and read by key. `log` is called from any thread and must be safe
// so; the level and metadata setters are not synchronised with logging and are
// used while a logger is being set up, as with any value.
class LogHandler {
public:
    virtual ~LogHandler() = default;

    virtual void log(const LogRecord& record) = 0;

    virtual LogLevel logLevel() const = 0;
    virtual void setLogLevel(LogLevel level) = 0;

    virtual LogMetadata metadata() const = 0;
    virtual void setMetadata(LogMetadata metadata) = 0;
    virtual std::optional<LogMetadataValue> metadataValue(std::string_view key) const = 0;
    // Absent removes the key.
    virtual void setMetadataValue(std::string_view key, std::optional<LogMetadataValue> value) = 0;

    // A handler with the same destination, level and metadata, used when a
    // logger that shares its handler changes its level or metadata.
    virtual std::shared_ptr<LogHandler> clone() const = 0;
};

// Level and metadata storage shared by the handlers below.
class BasicLogHandler : public LogHandler {
public:
    explicit BasicLogHandler(LogLevel level = LogLevel::info) : level_(level) {}

    LogLevel logLevel() const override { return level_; }
    void setLogLevel(LogLevel level) override { level_ = level; }
    LogMetadata metadata() const override { return metadata_; }
    void setMetadata(LogMetadata metadata) override { metadata_ = std::move(metadata); }
    std::optional<LogMetadataValue> metadataValue(std::string_view key) const override;
    void setMetadataValue(std::string_view key, std::optional<LogMetadataValue> value) override;

protected:
    const LogMetadata& ownMetadata() const { return metadata_; }

private:
    LogLevel level_;
    LogMetadata metadata_;
};

// Drops every record.
class NoOpLogHandler final : public BasicLogHandler {
public:
    NoOpLogHandler() : BasicLogHandler(LogLevel::critical) {}
    void log(const LogRecord&) override {}
    std::shared_ptr<LogHandler> clone() const override { return std::make_shared<NoOpLogHandler>(*this); }
};

// Passes each record to every child whose level admits it, in child order, on
// the caller's thread. Setting the level or metadata sets it on every child;
// its own level reads as the lowest of its children's, and its metadata as the
// first child's.
class MultiplexLogHandler final : public LogHandler {
public:
    explicit MultiplexLogHandler(std::vector<std::shared_ptr<LogHandler>> children);

    void log(const LogRecord& record) override;
    LogLevel logLevel() const override;
    void setLogLevel(LogLevel level) override;
    LogMetadata metadata() const override;
    void setMetadata(LogMetadata metadata) override;
    std::optional<LogMetadataValue> metadataValue(std::string_view key) const override;
    void setMetadataValue(std::string_view key, std::optional<LogMetadataValue> value) override;
    std::shared_ptr<LogHandler> clone() const override;

    const std::vector<std::shared_ptr<LogHandler>>& children() const { return children_; }

private:
    std::vector<std::shared_ptr<LogHandler>> children_;
};

// The logging facade: one logger per label. A logger asks the bootstrapped
// factory for its handler when it is made and keeps it. Loggers are values:
// copies share the handler until one of them changes its level or metadata.
// Logging through a logger is safe from any thread.
class Logger {
public:
    explicit Logger(std::string label);
    // A logger with a given handler, bypassing the factory (tests, tools).
    Logger(std::string label, std::shared_ptr<LogHandler> handler);

    const std::string& label() const { return label_; }
    LogLevel level() const { return handler_->logLevel(); }
    void setLevel(LogLevel level);
    bool enabled(LogLevel level) const { return level >= handler_->logLevel(); }

    std::optional<LogMetadataValue> metadataValue(std::string_view key) const { return handler_->metadataValue(key); }
    void setMetadataValue(std::string_view key, std::optional<LogMetadataValue> value);

    const std::shared_ptr<LogHandler>& handler() const { return handler_; }

    void log(LogLevel level, LogMessage message, LogMetadata metadata = {},
             std::source_location location = std::source_location::current()) const;

    void trace(LogMessage message, LogMetadata metadata = {},
               std::source_location location = std::source_location::current()) const {
        log(LogLevel::trace, std::move(message), std::move(metadata), location);
    }
    void debug(LogMessage message, LogMetadata metadata = {},
               std::source_location location = std::source_location::current()) const {
        log(LogLevel::debug, std::move(message), std::move(metadata), location);
    }
    void info(LogMessage message, LogMetadata metadata = {},
              std::source_location location = std::source_location::current()) const {
        log(LogLevel::info, std::move(message), std::move(metadata), location);
    }
    void notice(LogMessage message, LogMetadata metadata = {},
                std::source_location location = std::source_location::current()) const {
        log(LogLevel::notice, std::move(message), std::move(metadata), location);
    }
    void warning(LogMessage message, LogMetadata metadata = {},
                 std::source_location location = std::source_location::current()) const {
        log(LogLevel::warning, std::move(message), std::move(metadata), location);
    }
    void error(LogMessage message, LogMetadata metadata = {},
               std::source_location location = std::source_location::current()) const {
        log(LogLevel::error, std::move(message), std::move(metadata), location);
    }
    void critical(LogMessage message, LogMetadata metadata = {},
                  std::source_location location = std::source_location::current()) const {
        log(LogLevel::critical, std::move(message), std::move(metadata), location);
    }

private:
    void makeHandlerUnique();

    std::string label_;
    std::shared_ptr<LogHandler> handler_;
};

// The process-wide logging configuration. `bootstrap` installs, once, the
// factory that gives each new logger its handler (and with it its level).
// Loggers made before any bootstrap write to standard error at info.
class LoggingSystem {
public:
    using HandlerFactory = std::function<std::shared_ptr<LogHandler>(const std::string& label)>;

    // Returns false, changing nothing, when a factory is already installed.
    // `clock` stamps records (`LogRecord::time`); absent means the system clock.
    static bool bootstrap(HandlerFactory factory, std::shared_ptr<const Clock> clock = nullptr);
    // The same, with every handler the factory makes set to `level`.
    static bool bootstrap(HandlerFactory factory, LogLevel level, std::shared_ptr<const Clock> clock = nullptr);
    static bool isBootstrapped();
    // Back to the state before any bootstrap (tests).
    static void reset();

    // The handler a new logger of `label` gets.
    static std::shared_ptr<LogHandler> makeHandler(const std::string& label);
    // The logging system's wall-clock reading.
    static std::chrono::system_clock::time_point now();
};

// Writes "<label> <level>: <message>" lines to standard error: the default
// handler before a bootstrap. The message is escaped and capped
// (`escapedLogText`); it writes no metadata, and drops records that carry the
// user's text.
class StandardErrorLogHandler final : public BasicLogHandler {
public:
    explicit StandardErrorLogHandler(std::string label, LogLevel level = LogLevel::info);
    void log(const LogRecord& record) override;
    std::shared_ptr<LogHandler> clone() const override { return std::make_shared<StandardErrorLogHandler>(*this); }

private:
    std::string label_;
};

// Keeps every record for tests to read back. Clones share the same store, so a
// test keeps its pointer while loggers change their copies.
class CapturingLogHandler final : public BasicLogHandler {
public:
    explicit CapturingLogHandler(LogLevel level = LogLevel::trace);

    void log(const LogRecord& record) override;
    std::shared_ptr<LogHandler> clone() const override { return std::make_shared<CapturingLogHandler>(*this); }

    std::vector<LogRecord> records() const;
    bool contains(std::string_view message) const;
    void clear();

private:
    struct Store {
        std::mutex mutex;
        std::vector<LogRecord> records;
    };
    std::shared_ptr<Store> store_;
};

}  // namespace dravel::platform
