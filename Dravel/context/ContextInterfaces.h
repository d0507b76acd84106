#pragma once

// What the suggestion coordinator uses of the screen and clipboard context.

#include "Dravel/focus/FocusRecords.h"
#include "Dravel/focus/FocusedInputContext.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dravel {

class ClipboardContextProviding {
public:
    virtual ~ClipboardContextProviding() = default;
    virtual std::optional<std::string> currentClipboardText() = 0;
    virtual std::int64_t changeCount() const = 0;
};

class ClipboardRelevanceFiltering {
public:
    virtual ~ClipboardRelevanceFiltering() = default;
    // The clipboard text to use in a prompt, or none.
    virtual std::optional<std::string> relevantText(const std::optional<std::string>& clipboardText,
                                                    std::int64_t changeCount, std::string_view typedText) = 0;
};

struct VisualContextStatus {
    enum class Kind { unavailable, failed, idle, capturing, extractingText, ready };
    Kind kind = Kind::idle;
    std::string message;  // for `unavailable` and `failed`

    static VisualContextStatus unavailable(std::string text) { return {Kind::unavailable, std::move(text)}; }
    static VisualContextStatus failed(std::string text) { return {Kind::failed, std::move(text)}; }
    static VisualContextStatus idle() { return {}; }
    static VisualContextStatus capturing() { return {Kind::capturing, {}}; }
    static VisualContextStatus extractingText() { return {Kind::extractingText, {}}; }
    static VisualContextStatus ready() { return {Kind::ready, {}}; }
    friend bool operator==(const VisualContextStatus&, const VisualContextStatus&) = default;
};

struct VisualContextConfiguration {
    int snapshotDimension = 700;
    int maxImageDimension = 2400;
    int minRecognizedCharacterCount = 12;
    int maxRecognizedCharacters = 12000;
    int maxSummaryCharacters = 4000;
    bool capturesEntireWindow = true;

    // The region around the field (the endpoint engine's limits).
    static VisualContextConfiguration focusedArea() { return {700, 1200, 12, 5000, 1500, false}; }
    // The whole window (the on-device engines' limits).
    static VisualContextConfiguration wholeWindow() { return {700, 2400, 12, 12000, 4000, true}; }
    friend bool operator==(const VisualContextConfiguration&, const VisualContextConfiguration&) = default;
};

class VisualContextCoordinating {
public:
    virtual ~VisualContextCoordinating() = default;

    virtual VisualContextStatus status() const = 0;
    // The ready excerpt, none when none is held.
    virtual std::optional<std::string> readyExcerptText() const = 0;

    std::function<void(const VisualContextStatus&, const std::optional<std::string>&)> onStateChange;
    std::function<void(const FocusedInputIdentity&)> onInjectedContextReady;
    std::function<std::optional<FocusedInputSnapshot>()> refreshContextProvider;

    virtual void update(const FocusedInputSnapshot& input, const VisualContextConfiguration& configuration) = 0;
    virtual void stop() = 0;
    // Expires a stale ready excerpt (reporting it), then answers the excerpt
    // when it belongs to this field and surface.
    virtual std::optional<std::string> excerptText(const FocusedInputContext& context) = 0;
};

}  // namespace dravel
