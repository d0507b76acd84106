#include "Dravel/base/FileLogHandler.h"

#include "Dravel/base/DravelDebugOptions.h"
#include "Platform/log/LogEscaping.h"

#include <algorithm>
#include <cstdio>

namespace dravel {

using platform::LogMetadata;
using platform::LogMetadataValue;

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The longest text (a message, a metadata string) a line carries.
constexpr std::size_t kMaxTextBytes = 64 * 1024;

void appendEscapedScalar(std::string& out, std::uint32_t scalar) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(scalar >> shift) & 15]);
}

// Appends `text` as a JSON string: quotes, backslashes and control characters
// escaped (DEL and the scalars of isEscapedInLogs too, so that no line acts on
// a terminal that shows it or reorders what it shows), "/" as it is, invalid UTF-8
// replaced by U+FFFD; text past `maxBytes` is cut at a character and "…"
// follows.
void appendJSONString(std::string& out, std::string_view text, std::size_t maxBytes = kMaxTextBytes) {
    out.push_back('"');
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    const std::size_t start = out.size();
    std::size_t i = 0;
    while (i < size) {
        if (out.size() - start > maxBytes) {
            out += "\u2026";
            break;
        }
        unsigned char c = bytes[i];
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    appendEscapedScalar(out, c);
                } else {
                    out.push_back(static_cast<char>(c));
                }
            }
            ++i;
            continue;
        }
        // A multi-byte sequence: copy it when it is well formed.
        std::size_t length = 0;
        std::uint32_t minimum = 0;
        std::uint32_t scalar = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, minimum = 0x80, scalar = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, minimum = 0x800, scalar = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, minimum = 0x10000, scalar = c & 0x07;
        }
        bool valid = length > 0 && i + length <= size;
        for (std::size_t k = 1; valid && k < length; ++k) {
            unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) valid = false;
            scalar = (scalar << 6) | (next & 0x3F);
        }
        if (valid && (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))) valid = false;
        if (valid && platform::isEscapedInLogs(scalar)) {
            appendEscapedScalar(out, scalar);
            i += length;
        } else if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out.push_back('"');
}

// One member of the object being built: either a base text or a metadata value.
struct Member {
    std::string_view key;
    std::string_view text;
    const LogMetadataValue* value = nullptr;
};

void appendValue(std::string& out, const LogMetadataValue& value);

// Appends the members sorted by key (byte order), each key once.
void appendObject(std::string& out, std::vector<Member>& members) {
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
    out.push_back('{');
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out.push_back(',');
        appendJSONString(out, members[i].key);
        out.push_back(':');
        if (members[i].value) {
            appendValue(out, *members[i].value);
        } else {
            appendJSONString(out, members[i].text);
        }
    }
    out.push_back('}');
}

// Sets `key` in `members`, replacing an existing member of that key.
void setMember(std::vector<Member>& members, Member member) {
    for (auto& existing : members) {
        if (existing.key == member.key) {
            existing = member;
            return;
        }
    }
    members.push_back(member);
}

void appendValue(std::string& out, const LogMetadataValue& value) {
    switch (value.kind()) {
    case LogMetadataValue::Kind::string:
        appendJSONString(out, value.string());
        return;
    case LogMetadataValue::Kind::array: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value.arrayValue()) {
            if (!first) out.push_back(',');
            first = false;
            appendValue(out, element);
        }
        out.push_back(']');
        return;
    }
    case LogMetadataValue::Kind::dictionary: {
        std::vector<Member> members;
        members.reserve(value.dictionaryValue().size());
        for (const auto& [key, element] : value.dictionaryValue()) setMember(members, {key, {}, &element});
        appendObject(out, members);
        return;
    }
    }
}

}  // namespace

std::string formatTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    auto milliseconds = floor<std::chrono::milliseconds>(time);
    auto day = floor<days>(milliseconds);
    year_month_day date{day};
    hh_mm_ss clock{milliseconds - day};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return buffer;
}

std::optional<std::string> formatLine(platform::LogLevel level, std::string_view message,
                                      const LogMetadata* metadata, const LogMetadata& handlerMetadata,
                                      std::string_view category, std::chrono::system_clock::time_point timestamp) {
    const std::string time = formatTimestamp(timestamp);
    std::vector<Member> members;
    members.reserve(4 + (metadata ? metadata->size() : 0) + handlerMetadata.size());
    members.push_back({"timestamp", time, nullptr});
    members.push_back({"level", platform::toString(level), nullptr});
    members.push_back({"category", category, nullptr});
    members.push_back({"message", message, nullptr});
    if (metadata) {
        for (const auto& [key, value] : *metadata) setMember(members, {key, {}, &value});
    }
    for (const auto& [key, value] : handlerMetadata) {
        bool present = std::any_of(members.begin(), members.end(), [&](const Member& m) { return m.key == key; });
        if (!present) members.push_back({key, {}, &value});
    }
    std::string line;
    line.reserve(64 + message.size() + members.size() * 24);
    appendObject(line, members);
    line.push_back('\n');
    return line;
}

FileLogHandler::FileLogHandler(platform::LogLevel level, std::string label, std::shared_ptr<JSONLFileWriter> writer,
                               std::shared_ptr<const platform::Clock> clock)
    : BasicLogHandler(level),
      label_(std::move(label)),
      category_(logCategory(label_)),
      writer_(std::move(writer)),
      clock_(std::move(clock)) {}

void FileLogHandler::log(const platform::LogRecord& record) {
    if (!writer_) return;
    auto time = clock_ ? clock_->wallNow() : record.time;
    if (auto line = formatLine(record.level, record.message, &record.metadata, ownMetadata(), category_, time)) {
        writer_->write(*line);
    }
}

LLMIOFileHandler::LLMIOFileHandler(std::string label, std::shared_ptr<JSONLFileWriter> writer,
                                   std::shared_ptr<const platform::Clock> clock)
    : BasicLogHandler(platform::LogLevel::trace),
      label_(std::move(label)),
      writer_(std::move(writer)),
      clock_(std::move(clock)) {}

void LLMIOFileHandler::log(const platform::LogRecord& record) {
    if (!writer_) return;
    auto time = clock_ ? clock_->wallNow() : record.time;
    if (auto line = formatLine(record.level, record.message, &record.metadata, ownMetadata(), "llm-io", time)) {
        writer_->write(*line);
    }
}

}  // namespace dravel
