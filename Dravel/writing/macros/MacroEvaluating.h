#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// What a macro query evaluates to: the text the preview shows and the text
// that replaces the typed "/" and query in the host field.
struct MacroResult {
    std::string previewText;
    std::string insertionText;
    friend bool operator==(const MacroResult&, const MacroResult&) = default;
};

// One kind of macro. Evaluators are pure functions of the query and of the
// values they were built with; absent means "not understood here".
class MacroEvaluating {
public:
    virtual ~MacroEvaluating() = default;
    virtual std::optional<MacroResult> evaluate(std::string_view query) const = 0;
};

}  // namespace dravel
