#pragma once

#include "Dravel/writing/macros/StandardMacroEngine.h"
#include "Platform/ui/Node.h"

#include <functional>
#include <string>
#include <vector>

namespace dravel {

// The sheet that lists every kind of inline macro, each with live examples:
// the input as typed after "/" and the text accepting it would insert. It
// holds no state; its presenter rebuilds it, with fresh results, each time.
struct MacroReferenceSheet {
    struct MacroExample {
        std::string input;
        std::string result;
        friend bool operator==(const MacroExample&, const MacroExample&) = default;
    };
    struct MacroGroup {
        std::string id;
        std::string title;
        std::string summary;
        std::string systemImage;
        std::vector<MacroExample> examples;
        friend bool operator==(const MacroGroup&, const MacroGroup&) = default;
    };

    static constexpr std::string_view title = "Inline macros";
    static constexpr std::string_view subtitle = "Every macro Dravel can resolve from a `/` query.";
    static constexpr std::string_view footnote = "Type `/` in any text field, then the macro. Press Tab to accept.";
    static constexpr std::string_view doneButtonTitle = "Done";

    std::function<void()> onDismiss;  // the "Done" button (also Return)
    std::vector<MacroGroup> groups;

    // 560 x 540 points: the header with "Done", a divider, and the groups
    // with their example boxes in a scroll view.
    platform::ui::Node body() const;

    // The five groups with the results of their examples, computed now by
    // the standard evaluators of `environment`; an example no evaluator
    // answers is left out, and a group keeps its place even when empty.
    static std::vector<MacroGroup> defaultGroups(const MacroEnvironment& environment);
};

}  // namespace dravel
