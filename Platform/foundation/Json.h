#pragma once

// JSON values (nlohmann-json) with parsing and printing that never throw.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dravel::platform {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

struct JsonError {
    enum class Kind { syntax, emptyInput };
    Kind kind = Kind::syntax;
    std::size_t byteOffset = 0;  // where parsing stopped
    std::string detail;
    std::string description() const;
};

// Parses one JSON document (surrounding white space allowed, nothing else).
std::expected<Json, JsonError> parseJson(std::string_view text);
std::expected<OrderedJson, JsonError> parseOrderedJson(std::string_view text);

// Prints compactly (indent < 0) or indented. Invalid UTF-8 in strings is
// replaced by U+FFFD instead of failing.
std::string dumpJson(const Json& value, int indent = -1);
std::string dumpJson(const OrderedJson& value, int indent = -1);

}  // namespace dravel::platform
