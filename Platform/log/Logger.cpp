#include "Platform/log/Logger.h"

#include "Platform/log/LogText.h"

#include "Platform/runloop/Clock.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace dravel::platform {

namespace {

constexpr std::array<std::string_view, 7> kLevelNames = {"trace", "debug", "info", "notice",
                                                         "warning", "error", "critical"};

struct SystemState {
    std::mutex mutex;
    LoggingSystem::HandlerFactory factory;
    std::optional<LogLevel> level;
    std::shared_ptr<const Clock> clock;
};

SystemState& state() {
    static SystemState instance;
    return instance;
}

void eraseKey(LogMetadata& metadata, std::string_view key) {
    std::erase_if(metadata, [&](const auto& entry) { return entry.first == key; });
}

}  // namespace

std::string_view toString(LogLevel level) {
    auto index = static_cast<std::size_t>(level);
    return index < kLevelNames.size() ? kLevelNames[index] : "info";
}

std::optional<LogLevel> parseLogLevel(std::string_view text) {
    for (std::size_t i = 0; i < kLevelNames.size(); ++i) {
        if (kLevelNames[i] == text) return static_cast<LogLevel>(i);
    }
    return std::nullopt;
}

// MARK: - BasicLogHandler

std::optional<LogMetadataValue> BasicLogHandler::metadataValue(std::string_view key) const {
    for (auto it = metadata_.rbegin(); it != metadata_.rend(); ++it) {
        if (it->first == key) return it->second;
    }
    return std::nullopt;
}

void BasicLogHandler::setMetadataValue(std::string_view key, std::optional<LogMetadataValue> value) {
    eraseKey(metadata_, key);
    if (value) metadata_.emplace_back(std::string(key), std::move(*value));
}

// MARK: - MultiplexLogHandler

MultiplexLogHandler::MultiplexLogHandler(std::vector<std::shared_ptr<LogHandler>> children)
    : children_(std::move(children)) {
    std::erase(children_, nullptr);
}

void MultiplexLogHandler::log(const LogRecord& record) {
    for (const auto& child : children_) {
        if (record.level >= child->logLevel()) child->log(record);
    }
}

LogLevel MultiplexLogHandler::logLevel() const {
    if (children_.empty()) return LogLevel::critical;
    LogLevel lowest = LogLevel::critical;
    for (const auto& child : children_) lowest = std::min(lowest, child->logLevel());
    return lowest;
}

void MultiplexLogHandler::setLogLevel(LogLevel level) {
    for (const auto& child : children_) child->setLogLevel(level);
}

LogMetadata MultiplexLogHandler::metadata() const {
    return children_.empty() ? LogMetadata{} : children_.front()->metadata();
}

void MultiplexLogHandler::setMetadata(LogMetadata metadata) {
    for (const auto& child : children_) child->setMetadata(metadata);
}

std::optional<LogMetadataValue> MultiplexLogHandler::metadataValue(std::string_view key) const {
    for (const auto& child : children_) {
        if (auto value = child->metadataValue(key)) return value;
    }
    return std::nullopt;
}

void MultiplexLogHandler::setMetadataValue(std::string_view key, std::optional<LogMetadataValue> value) {
    for (const auto& child : children_) child->setMetadataValue(key, value);
}

std::shared_ptr<LogHandler> MultiplexLogHandler::clone() const {
    std::vector<std::shared_ptr<LogHandler>> copies;
    copies.reserve(children_.size());
    for (const auto& child : children_) copies.push_back(child->clone());
    return std::make_shared<MultiplexLogHandler>(std::move(copies));
}

// MARK: - Logger

Logger::Logger(std::string label) : label_(std::move(label)), handler_(LoggingSystem::makeHandler(label_)) {}

Logger::Logger(std::string label, std::shared_ptr<LogHandler> handler)
    : label_(std::move(label)), handler_(handler ? std::move(handler) : std::make_shared<NoOpLogHandler>()) {}

void Logger::makeHandlerUnique() {
    if (handler_.use_count() > 1) handler_ = handler_->clone();
}

void Logger::setLevel(LogLevel level) {
    makeHandlerUnique();
    handler_->setLogLevel(level);
}

void Logger::setMetadataValue(std::string_view key, std::optional<LogMetadataValue> value) {
    makeHandlerUnique();
    handler_->setMetadataValue(key, std::move(value));
}

void Logger::log(LogLevel level, LogMessage message, LogMetadata metadata, std::source_location location) const {
    if (!enabled(level)) return;
    LogRecord record;
    record.label = label_;
    record.level = level;
    record.message = std::move(message.text);
    record.metadata = std::move(metadata);
    record.containsUserText = message.containsUserText;
    record.location = location;
    record.time = LoggingSystem::now();
    handler_->log(record);
}

// MARK: - LoggingSystem

bool LoggingSystem::bootstrap(HandlerFactory factory, std::shared_ptr<const Clock> clock) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.factory || !factory) return false;
    s.factory = std::move(factory);
    s.level.reset();
    s.clock = std::move(clock);
    return true;
}

bool LoggingSystem::bootstrap(HandlerFactory factory, LogLevel level, std::shared_ptr<const Clock> clock) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.factory || !factory) return false;
    s.factory = std::move(factory);
    s.level = level;
    s.clock = std::move(clock);
    return true;
}

bool LoggingSystem::isBootstrapped() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<bool>(s.factory);
}

void LoggingSystem::reset() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.factory = nullptr;
    s.level.reset();
    s.clock.reset();
}

std::shared_ptr<LogHandler> LoggingSystem::makeHandler(const std::string& label) {
    HandlerFactory factory;
    std::optional<LogLevel> level;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        factory = s.factory;
        level = s.level;
    }
    // The factory runs outside the lock: it may make loggers of its own.
    std::shared_ptr<LogHandler> handler =
        factory ? factory(label) : std::make_shared<StandardErrorLogHandler>(label, LogLevel::info);
    if (!handler) handler = std::make_shared<NoOpLogHandler>();
    if (level) handler->setLogLevel(*level);
    return handler;
}

std::chrono::system_clock::time_point LoggingSystem::now() {
    std::shared_ptr<const Clock> clock;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        clock = s.clock;
    }
    if (clock) return clock->wallNow();
    static const SystemClock systemClock;
    return systemClock.wallNow();
}

// MARK: - StandardErrorLogHandler

StandardErrorLogHandler::StandardErrorLogHandler(std::string label, LogLevel level)
    : BasicLogHandler(level), label_(std::move(label)) {}

void StandardErrorLogHandler::log(const LogRecord& record) {
    if (record.containsUserText) return;
    std::string line;
    line.reserve(label_.size() + record.message.size() + 16);
    line.append(label_).push_back(' ');
    line.append(toString(record.level)).append(": ").append(escapedLogText(record.message)).push_back('\n');
    std::string_view bytes = line;
    while (!bytes.empty()) {
        ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// MARK: - CapturingLogHandler

CapturingLogHandler::CapturingLogHandler(LogLevel level) : BasicLogHandler(level), store_(std::make_shared<Store>()) {}

void CapturingLogHandler::log(const LogRecord& record) {
    LogRecord copy = record;
    // The handler's own metadata follows the record's, as a file would show it.
    for (const auto& entry : ownMetadata()) {
        bool present = std::any_of(copy.metadata.begin(), copy.metadata.end(),
                                   [&](const auto& e) { return e.first == entry.first; });
        if (!present) copy.metadata.push_back(entry);
    }
    std::lock_guard lock(store_->mutex);
    store_->records.push_back(std::move(copy));
}

std::vector<LogRecord> CapturingLogHandler::records() const {
    std::lock_guard lock(store_->mutex);
    return store_->records;
}

bool CapturingLogHandler::contains(std::string_view message) const {
    std::lock_guard lock(store_->mutex);
    return std::any_of(store_->records.begin(), store_->records.end(),
                       [&](const LogRecord& r) { return r.message == message; });
}

void CapturingLogHandler::clear() {
    std::lock_guard lock(store_->mutex);
    store_->records.clear();
}

}  // namespace dravel::platform
