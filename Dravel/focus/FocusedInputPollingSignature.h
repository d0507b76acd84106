#pragma once

#include "Dravel/focus/FocusRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravel {

struct RoundedRect {
    long minX = 0;
    long minY = 0;
    long width = 0;
    long height = 0;
    friend bool operator==(const RoundedRect&, const RoundedRect&) = default;
};

// Where a field is: its frame rounded to whole points, or, without a frame,
// its element identifier.
struct FieldAnchor {
    std::optional<RoundedRect> roundedInputFrame;
    std::optional<std::string> fallbackElementIdentifier;
    friend bool operator==(const FieldAnchor&, const FieldAnchor&) = default;
};

// The identity of the focused field from poll to poll.
struct FocusedInputPollingSignature {
    std::string bundleIdentifier;
    std::int32_t processIdentifier = 0;
    std::string role;
    std::optional<std::string> subrole;
    FieldAnchor fieldAnchor;
    std::optional<std::string> windowTitle;
    std::optional<std::string> focusedURLString;
    std::optional<std::string> fieldPlaceholder;
    // The focused element itself (the snapshot's element identifier): while
    // it stays the same, the field is the same whatever its window's title
    // does (editors title their windows after the document's first words).
    std::string elementIdentifier;

    FocusedInputPollingSignature() = default;
    explicit FocusedInputPollingSignature(const FocusedInputSnapshot& snapshot);

    // The tolerant same-field rule: unreadable title, address or placeholder
    // never separate, nor a retitled window around the same element; a frame
    // may keep its top or its bottom edge.
    bool isSameField(const FocusedInputPollingSignature& other) const;
    // Whether the two signatures name one element.
    bool isSameElement(const FocusedInputPollingSignature& other) const {
        return !elementIdentifier.empty() && elementIdentifier == other.elementIdentifier;
    }
    // In the order "app", "role", "title", "url", "placeholder", "frame".
    std::vector<std::string> changedFields(const FocusedInputPollingSignature& other) const;

    friend bool operator==(const FocusedInputPollingSignature&, const FocusedInputPollingSignature&) = default;
};

}  // namespace dravel
