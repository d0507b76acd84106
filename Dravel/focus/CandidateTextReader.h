#pragma once

#include "Dravel/focus/AXUIElement.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace dravel {

// The text and selection of one candidate element, as the candidate builder
// takes them in.
struct CandidateTextReading {
    std::optional<TextRange> documentSelection;
    std::optional<long> documentCaretLocation;
    std::optional<std::string> textValue;
    std::optional<TextRange> selection;
    bool trailingTextUnavailable = false;
    std::optional<TextRange> markedTextRange;
    bool usesMarkerSelection = false;
};

// Reads the selection (the range attribute, or text markers) and a window of
// at most 4096 UTF-16 units on each side of it, cuts marked text after the
// selection and reconciles content-editable readings with the full value.
CandidateTextReading readCandidateText(const AXUIElement& element, const std::vector<std::string>& attributeNames,
                                       const std::vector<std::string>& parameterizedNames, std::string_view role,
                                       const std::optional<std::string>& bundleIdentifier);

}  // namespace dravel
