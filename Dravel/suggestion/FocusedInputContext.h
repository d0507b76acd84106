#pragma once

// The focused-field record the suggestion side works with: a focus snapshot's
// fields plus the generation the context buffer stamped on it.
//
// Note: this record belongs with the focus records; it lives here until the
// focus tracker's second half moves it next to `FocusedInputSnapshot`.

#include "Dravel/focus/FocusRecords.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dravel {

struct FocusedInputContext {
    std::string applicationName;
    std::string bundleIdentifier;
    std::int32_t processIdentifier = 0;
    std::string elementIdentifier;
    std::string role;
    std::optional<std::string> subrole;
    Rect caretRect;
    std::optional<Rect> inputFrameRect;
    CaretGeometryQuality caretQuality = CaretGeometryQuality::exact;
    std::string caretSource;
    std::optional<double> observedCharWidth;
    std::optional<ObservedContentEdges> observedContentEdges;
    std::string precedingText;
    std::string trailingText;
    TextRange selection;
    bool isSecure = false;
    bool isWebContentField = false;
    std::optional<ResolvedFieldStyle> resolvedFieldStyle;
    std::optional<HostTextMetrics> hostTextMetrics;
    std::optional<Rect> elementFrameRect;
    std::optional<TextRange> hostMarkedTextRange;
    std::optional<std::string> windowTitle;
    std::optional<std::string> fieldPlaceholder;
    std::optional<std::string> focusedURLString;
    bool isIntegratedTerminal = false;
    std::uint64_t focusChangeSequence = 0;
    std::uint64_t generation = 0;

    FocusedInputContext() = default;
    // Copies every field of the snapshot (not whether the trailing text was
    // unavailable) and stamps the generation.
    FocusedInputContext(const FocusedInputSnapshot& snapshot, std::uint64_t generation);

    // location::length::preceding::trailing::secure|plain
    std::string signature() const;
    FocusedInputSessionIdentity sessionIdentity() const;
    // True when the text after the caret holds a character that is not white
    // space.
    bool hasTrailingContent() const;
    // Names the field within its editing session (element, process, focus
    // episode, page address or window title); independent of text and
    // geometry. Stable within one run only.
    std::uint64_t focusedInputIdentityKey() const;

    friend bool operator==(const FocusedInputContext& a, const FocusedInputContext& b);
};

}  // namespace dravel
