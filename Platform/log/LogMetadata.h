#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel::platform {

class LogMetadataValue;

// key=value metadata of a record or a handler, in the order given. A key that
// appears twice counts with its last value.
using LogMetadata = std::vector<std::pair<std::string, LogMetadataValue>>;

// One metadata value: a string, a list of values or a nested dictionary.
// Numbers and booleans are stored as their description ("42", "true", "2.5").
class LogMetadataValue {
public:
    enum class Kind { string, array, dictionary };

    LogMetadataValue() = default;
    LogMetadataValue(std::string value) : string_(std::move(value)) {}
    LogMetadataValue(std::string_view value) : string_(value) {}
    LogMetadataValue(const char* value) : string_(value) {}
    LogMetadataValue(bool value) : string_(value ? "true" : "false") {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    LogMetadataValue(T value) : string_(std::to_string(value)) {}
    template <std::floating_point T>
    LogMetadataValue(T value) : string_(describe(static_cast<double>(value))) {}

    static LogMetadataValue array(std::vector<LogMetadataValue> values);
    static LogMetadataValue dictionary(LogMetadata entries);

    Kind kind() const { return kind_; }
    // The string of a string value; empty for the other kinds.
    const std::string& string() const { return string_; }
    // The elements of an array; empty for the other kinds.
    const std::vector<LogMetadataValue>& arrayValue() const;
    // The entries of a dictionary; empty for the other kinds.
    const LogMetadata& dictionaryValue() const;

    // The value as one line of text: the string itself, "[a, b]" for an array,
    // "[k: v]" for a dictionary.
    std::string description() const;

    friend bool operator==(const LogMetadataValue& a, const LogMetadataValue& b);

    // A floating-point number's description: shortest round-trip form, with
    // ".0" after an integral value ("3.0", "0.1", "1e+20", "inf", "nan").
    static std::string describe(double value);

private:
    Kind kind_ = Kind::string;
    std::string string_;
    std::shared_ptr<const std::vector<LogMetadataValue>> array_;
    std::shared_ptr<const LogMetadata> dictionary_;
};

}  // namespace dravel::platform
