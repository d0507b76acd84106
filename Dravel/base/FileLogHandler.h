#pragma once

#include "Dravel/base/JSONLFileWriter.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// One JSON-lines record: an object with "timestamp" (UTC, milliseconds),
// "level", "category", "message" and one member per metadata entry, keys in
// ascending order, no white space, slashes not escaped, ending in one line
// feed. A record entry replaces a base member of the same key; the handler's
// own entries are added where the record has none. Metadata strings stay
// strings (numbers and booleans arrive as their text), dictionaries become
// objects and arrays arrays. Invalid UTF-8 is replaced by U+FFFD.
std::optional<std::string> formatLine(platform::LogLevel level, std::string_view message,
                                      const platform::LogMetadata* metadata,
                                      const platform::LogMetadata& handlerMetadata, std::string_view category,
                                      std::chrono::system_clock::time_point timestamp);

// "2026-01-31T14:05:09.123Z"
std::string formatTimestamp(std::chrono::system_clock::time_point time);

// Writes the records of one label to the shared "dravel.jsonl" writer, with
// the category of the label. The logger has tested the level already.
class FileLogHandler final : public platform::BasicLogHandler {
public:
    FileLogHandler(platform::LogLevel level, std::string label, std::shared_ptr<JSONLFileWriter> writer,
                   std::shared_ptr<const platform::Clock> clock);

    void log(const platform::LogRecord& record) override;
    std::shared_ptr<platform::LogHandler> clone() const override { return std::make_shared<FileLogHandler>(*this); }

    const std::string& label() const { return label_; }
    const std::shared_ptr<JSONLFileWriter>& writer() const { return writer_; }

private:
    std::string label_;
    std::string category_;
    std::shared_ptr<JSONLFileWriter> writer_;
    std::shared_ptr<const platform::Clock> clock_;
};

// Writes the model input and output records to the shared "llm-io.jsonl"
// writer, with the fixed category "llm-io". Made at level trace.
class LLMIOFileHandler final : public platform::BasicLogHandler {
public:
    LLMIOFileHandler(std::string label, std::shared_ptr<JSONLFileWriter> writer,
                     std::shared_ptr<const platform::Clock> clock);

    void log(const platform::LogRecord& record) override;
    std::shared_ptr<platform::LogHandler> clone() const override {
        return std::make_shared<LLMIOFileHandler>(*this);
    }

    const std::string& label() const { return label_; }
    const std::shared_ptr<JSONLFileWriter>& writer() const { return writer_; }

private:
    std::string label_;
    std::shared_ptr<JSONLFileWriter> writer_;
    std::shared_ptr<const platform::Clock> clock_;
};

}  // namespace dravel
