#pragma once

#include "Platform/ui/Node.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::ui {

// The shared editor of a short, capped list of words or phrases: entries as
// removable chips, a text field that adds new ones, proposals that add with
// one click, an optional footnote and reset button. It owns no list: the
// parent hands it the entries and decides about duplicates and the cap in its
// actions. The text being typed is the editor's own state and survives
// rebuilds with new entries.
struct TagListEditor {
    struct Suggestion {
        std::string value;  // passed to onAdd; unique within the list
        std::string label;  // shown on the chip
        friend bool operator==(const Suggestion&, const Suggestion&) = default;
    };

    static constexpr double stackSpacing = 14;
    static constexpr double chipSpacing = 10;

    std::string title;
    bool showsTitleHeader = true;
    std::vector<std::string> items;
    bool isAtCap = false;
    std::string placeholder;
    std::string atCapPlaceholder;
    std::vector<Suggestion> suggestions;
    std::optional<std::string> footnote;
    bool canReset = false;
    std::function<void(const std::string&)> onAdd;
    std::function<void(const std::string&)> onRemove;
    std::function<void()> onReset;

    platform::ui::Node body() const;

    // What a commit from the field adds: the text split at its commas, each
    // piece trimmed of white space and line breaks, empty pieces dropped, in
    // the order given (a pasted list becomes one entry per item).
    static std::vector<std::string> cleanedEntries(std::string_view input);
};

}  // namespace dravel::ui
