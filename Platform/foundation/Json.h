#pragma once

// JSON values (nlohmann-json) with parsing and printing that never throw.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dravel::platform {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

struct JsonError {
    enum class Kind { syntax, emptyInput, tooDeep, tooLarge };
    Kind kind = Kind::syntax;
    std::size_t byteOffset = 0;  // where parsing stopped
    std::string detail;
    std::string description() const;
};

// What a document may hold before it is refused unread: arrays and objects
// nested deeper than `maxDepth` (every later walk over a value recurses, so
// the depth bounds the stack), and more than `maxBytes` of text.
struct JsonLimits {
    static constexpr std::size_t kDefaultMaxDepth = 256;
    std::size_t maxDepth = kDefaultMaxDepth;
    std::size_t maxBytes = static_cast<std::size_t>(-1);
};

// Parses one JSON document (surrounding white space allowed, nothing else).
std::expected<Json, JsonError> parseJson(std::string_view text, const JsonLimits& limits = {});
std::expected<OrderedJson, JsonError> parseOrderedJson(std::string_view text, const JsonLimits& limits = {});

// What can be kept of a damaged document that opens with an object: the
// members that were read whole before the damage, in order (a later one of
// the same name wins). None when the text does not open with an object, or
// is too large or too deep (as parseJson refuses them).
std::optional<Json> salvageObjectMembers(std::string_view text, const JsonLimits& limits = {});

// Prints compactly (indent < 0) or indented. Invalid UTF-8 in strings is
// replaced by U+FFFD instead of failing.
std::string dumpJson(const Json& value, int indent = -1);
std::string dumpJson(const OrderedJson& value, int indent = -1);

}  // namespace dravel::platform
