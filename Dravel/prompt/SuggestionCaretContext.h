#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dravel {

// The focused field as a suggestion request sees it: the text around the
// caret and what is known of the field's application, window and page,
// stamped with the generation number of the context buffer. The coordinator
// makes it from a focus snapshot with `from(snapshot, generation)`.
struct SuggestionCaretContext {
    std::string applicationName;
    std::string bundleIdentifier;
    std::string precedingText;
    std::string trailingText;
    bool isIntegratedTerminal = false;
    std::optional<std::string> windowTitle;
    std::optional<std::string> fieldPlaceholder;
    std::optional<std::string> focusedURLString;
    std::uint64_t generation = 0;

    // From any focus record with the fields of the same names.
    template <class Snapshot>
    static SuggestionCaretContext from(const Snapshot& snapshot, std::uint64_t generation) {
        SuggestionCaretContext context;
        context.applicationName = snapshot.applicationName;
        context.bundleIdentifier = snapshot.bundleIdentifier;
        context.precedingText = snapshot.precedingText;
        context.trailingText = snapshot.trailingText;
        context.isIntegratedTerminal = snapshot.isIntegratedTerminal;
        context.windowTitle = snapshot.windowTitle;
        context.fieldPlaceholder = snapshot.fieldPlaceholder;
        context.focusedURLString = snapshot.focusedURLString;
        context.generation = generation;
        return context;
    }

    friend bool operator==(const SuggestionCaretContext&, const SuggestionCaretContext&) = default;
};

}  // namespace dravel
