#pragma once

#include "Dravel/focus/FocusRecords.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dravel {

// The focused field as the suggestion side works with it: the snapshot's
// fields plus the context buffer's generation number.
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
    FocusedInputContext(const FocusedInputSnapshot& snapshot, std::uint64_t generation);

    // location::length::preceding::trailing::secure|plain
    std::string signature() const;
    FocusedInputSessionIdentity sessionIdentity() const;
    // Some character after the caret that is not white space.
    bool hasTrailingContent() const;
    // Names the field within its editing session; stable within one run.
    std::uint64_t focusedInputIdentityKey() const;

    // Rectangles compare as CGRect does (a NaN never equals itself).
    friend bool operator==(const FocusedInputContext& a, const FocusedInputContext& b);
};

}  // namespace dravel
