#include "Platform/foundation/Json.h"

#include <optional>

namespace dravel::platform {

namespace {

bool isBlank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

// Where the nesting of arrays and objects first passes `maxDepth`, if it does.
std::optional<std::size_t> tooDeepAt(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

template <typename J>
std::expected<J, JsonError> parse(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes)
        return std::unexpected(JsonError{JsonError::Kind::tooLarge, limits.maxBytes,
                                         std::to_string(text.size()) + " bytes, at most " +
                                             std::to_string(limits.maxBytes) + " allowed"});
    if (isBlank(text)) return std::unexpected(JsonError{JsonError::Kind::emptyInput, 0, "no JSON value"});
    if (auto at = tooDeepAt(text, limits.maxDepth))
        return std::unexpected(JsonError{JsonError::Kind::tooDeep, *at,
                                         "nested deeper than " + std::to_string(limits.maxDepth) + " levels"});
    try {
        return J::parse(text.begin(), text.end());
    } catch (const typename J::parse_error& e) {
        return std::unexpected(JsonError{JsonError::Kind::syntax, e.byte > 0 ? e.byte - 1 : 0, e.what()});
    } catch (const std::exception& e) {
        return std::unexpected(JsonError{JsonError::Kind::syntax, 0, e.what()});
    }
}

template <typename J>
std::string dump(const J& value, int indent) {
    try {
        return value.dump(indent, ' ', false, J::error_handler_t::replace);
    } catch (const std::exception&) {
        return "null";  // not reachable with the replacing error handler
    }
}

}  // namespace

std::string JsonError::description() const {
    switch (kind) {
    case Kind::emptyInput:
        return "The JSON text is empty.";
    case Kind::syntax:
        return "The JSON text is not valid at byte " + std::to_string(byteOffset) + ": " + detail;
    case Kind::tooDeep:
        return "The JSON text is nested too deeply at byte " + std::to_string(byteOffset) + ": " + detail;
    case Kind::tooLarge:
        return "The JSON text is too large: " + detail;
    }
    return "JSON error.";
}

std::expected<Json, JsonError> parseJson(std::string_view text, const JsonLimits& limits) {
    return parse<Json>(text, limits);
}
std::expected<OrderedJson, JsonError> parseOrderedJson(std::string_view text, const JsonLimits& limits) {
    return parse<OrderedJson>(text, limits);
}
std::optional<Json> salvageObjectMembers(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes || tooDeepAt(text, limits.maxDepth)) return std::nullopt;
    // The parser's callback is told of every member of the outer object
    // (depth 1) once it is whole: a plain value at once, an object or array
    // at its end. What the damage cut short never ends.
    bool object = false;
    Json members = Json::object();
    std::string key;
    const Json::parser_callback_t collect = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 0 && event == Json::parse_event_t::object_start) object = true;
        if (!object || depth != 1) return true;
        if (event == Json::parse_event_t::key) key = parsed.get<std::string>();
        else if (event == Json::parse_event_t::value || event == Json::parse_event_t::object_end ||
                 event == Json::parse_event_t::array_end)
            members[key] = parsed;
        return true;
    };
    try {
        (void)Json::parse(text.begin(), text.end(), collect, false);
    } catch (const std::exception&) {
        // Whatever was whole before stands.
    }
    if (!object) return std::nullopt;
    return members;
}

std::string dumpJson(const Json& value, int indent) { return dump(value, indent); }
std::string dumpJson(const OrderedJson& value, int indent) { return dump(value, indent); }

}  // namespace dravel::platform
