#include "Platform/log/LogMetadata.h"

#include <charconv>
#include <cmath>

namespace dravel::platform {

LogMetadataValue LogMetadataValue::array(std::vector<LogMetadataValue> values) {
    LogMetadataValue value;
    value.kind_ = Kind::array;
    value.array_ = std::make_shared<const std::vector<LogMetadataValue>>(std::move(values));
    return value;
}

LogMetadataValue LogMetadataValue::dictionary(LogMetadata entries) {
    LogMetadataValue value;
    value.kind_ = Kind::dictionary;
    value.dictionary_ = std::make_shared<const LogMetadata>(std::move(entries));
    return value;
}

const std::vector<LogMetadataValue>& LogMetadataValue::arrayValue() const {
    static const std::vector<LogMetadataValue> empty;
    return array_ ? *array_ : empty;
}

const LogMetadata& LogMetadataValue::dictionaryValue() const {
    static const LogMetadata empty;
    return dictionary_ ? *dictionary_ : empty;
}

std::string LogMetadataValue::description() const {
    switch (kind_) {
    case Kind::string:
        return string_;
    case Kind::array: {
        std::string out = "[";
        bool first = true;
        for (const auto& element : arrayValue()) {
            if (!first) out += ", ";
            first = false;
            out += element.description();
        }
        return out + "]";
    }
    case Kind::dictionary: {
        const auto& entries = dictionaryValue();
        if (entries.empty()) return "[:]";
        std::string out = "[";
        bool first = true;
        for (const auto& [key, element] : entries) {
            if (!first) out += ", ";
            first = false;
            out += key;
            out += ": ";
            out += element.description();
        }
        return out + "]";
    }
    }
    return string_;
}

bool operator==(const LogMetadataValue& a, const LogMetadataValue& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
    case LogMetadataValue::Kind::string:
        return a.string_ == b.string_;
    case LogMetadataValue::Kind::array:
        return a.arrayValue() == b.arrayValue();
    case LogMetadataValue::Kind::dictionary:
        return a.dictionaryValue() == b.dictionaryValue();
    }
    return false;
}

std::string LogMetadataValue::describe(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
}

}  // namespace dravel::platform
