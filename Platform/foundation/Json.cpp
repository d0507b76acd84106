#include "Platform/foundation/Json.h"

namespace dravel::platform {

namespace {

bool isBlank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return true;
}

template <typename J>
std::expected<J, JsonError> parse(std::string_view text) {
    if (isBlank(text)) return std::unexpected(JsonError{JsonError::Kind::emptyInput, 0, "no JSON value"});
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
    }
    return "JSON error.";
}

std::expected<Json, JsonError> parseJson(std::string_view text) { return parse<Json>(text); }
std::expected<OrderedJson, JsonError> parseOrderedJson(std::string_view text) { return parse<OrderedJson>(text); }
std::string dumpJson(const Json& value, int indent) { return dump(value, indent); }
std::string dumpJson(const OrderedJson& value, int indent) { return dump(value, indent); }

}  // namespace dravel::platform
