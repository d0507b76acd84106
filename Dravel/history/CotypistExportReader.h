#pragma once

// Reads the rows of Cotypist's "user_inputs.json" export one at a time,
// deciding its shape as it goes: the document must be a JSON array of
// objects whose six known keys ("createdAt", "updatedAt",
// "appBundleIdentifier", "textUpToCursor", "textAfterCursor", "domain")
// hold strings or null; other keys may hold anything. The first thing that
// breaks that shape (a scalar or an object at the top, a row that is not an
// object, a known key with a number, a syntax error, invalid UTF-8) stops
// the reading there. No tree of the document is built and no row is kept:
// the memory used is one row's, whatever the file holds. Stateless; any
// thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

class CotypistExportReader {
public:
    CotypistExportReader() = delete;

    struct Row {
        std::optional<std::string> createdAt;
        std::optional<std::string> updatedAt;
        std::optional<std::string> appBundleIdentifier;
        std::optional<std::string> textUpToCursor;
        std::optional<std::string> textAfterCursor;
        std::optional<std::string> domain;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // Hands each row to `onRow` in order (a false answer stops the reading)
    // and answers whether the whole document was read and had the shape of
    // an export. Rows before a fault have been handed on.
    static bool read(std::string_view bytes, const std::function<bool(Row&&)>& onRow);
};

}  // namespace dravel
