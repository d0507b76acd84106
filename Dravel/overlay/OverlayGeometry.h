#pragma once

// What the coordinator and the overlay exchange: the geometry of one
// presentation, the render mode, the overlay's reported state, the
// pipeline's phase and the overlay's interface towards the coordinator.
// Rectangles are in global screen coordinates (origin at the bottom left of
// the primary screen, y up).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Dravel/focus/FocusGeometryRecords.h"
#include "Dravel/settings/SuggestionEnumerations.h"

namespace dravel {

struct FocusedInputContext;

struct SuggestionOverlayGeometry {
    Rect caretRect;
    std::optional<Rect> inputFrameRect;
    CaretGeometryQuality caretQuality = CaretGeometryQuality::exact;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> focusedURLString;
    bool isCaretAtEndOfLine = true;
    std::optional<double> observedCharWidth;
    bool isRightToLeft = false;
    std::uint64_t focusChangeSequence = 0;
    std::uint64_t focusedInputIdentityKey = 0;
    bool isCorrection = false;
    std::optional<ResolvedFieldStyle> resolvedFieldStyle;
    std::optional<HostTextMetrics> hostTextMetrics;
    bool isWebContentField = false;
    bool hasTrailingContent = false;
    bool isSingleLineField = false;
    std::optional<Rect> elementFrameRect;
    std::optional<std::string> lineTextBeforeCaret;
    std::optional<WrappedRunAnchor> wrappedRun;
    std::optional<double> pixelBaselineOffset;
    std::optional<double> pixelLineInkWidth;
    std::optional<ObservedContentEdges> observedContentEdges;
    bool isCaretLineVerticallyUncalibrated = false;

    // A copy with the caret replaced and both pixel measurements cleared.
    SuggestionOverlayGeometry replacingCaretRect(const Rect& rect) const;

    // Exact, field by field; a NaN equals nothing.
    friend bool operator==(const SuggestionOverlayGeometry& a, const SuggestionOverlayGeometry& b);
};

// True when the role is "AXTextField" or "AXComboBox".
bool isSingleLineRole(std::string_view role);

struct CompletionRenderMode {
    enum class MirrorReason {
        caretGeometryEstimated,
        caretLayoutEstimated,
        caretMidLine,
        inlineLayoutUnavailable,
        userPreference
    };
    // Absent: inline.
    std::optional<MirrorReason> mirrorReason;

    static CompletionRenderMode makeInline() { return {}; }
    static CompletionRenderMode mirror(MirrorReason reason) { return {reason}; }
    bool isInline() const { return !mirrorReason.has_value(); }

    // The decision for a geometry and the user's preference.
    static CompletionRenderMode choose(const SuggestionOverlayGeometry& geometry, MirrorPreference preference);

    // "inline" or "mirror(<reason>)".
    std::string toString() const;
    friend bool operator==(const CompletionRenderMode&, const CompletionRenderMode&) = default;
};

std::string_view rawValue(CompletionRenderMode::MirrorReason reason);
std::optional<CompletionRenderMode::MirrorReason> parseMirrorReason(std::string_view text);

struct OverlayState {
    struct Hidden {
        std::string reason;
        friend bool operator==(const Hidden&, const Hidden&) = default;
    };
    struct Visible {
        std::string text;
        SuggestionOverlayGeometry geometry;
        CompletionRenderMode mode;
        friend bool operator==(const Visible&, const Visible&) = default;
    };
    std::variant<Hidden, Visible> value = Hidden{"Overlay idle."};

    static OverlayState hidden(std::string reason) { return {Hidden{std::move(reason)}}; }
    static OverlayState visible(std::string text, SuggestionOverlayGeometry geometry, CompletionRenderMode mode) {
        return {Visible{std::move(text), std::move(geometry), mode}};
    }
    bool isVisible() const { return std::holds_alternative<Visible>(value); }
    const Visible* visibleValue() const { return std::get_if<Visible>(&value); }
    const Hidden* hiddenValue() const { return std::get_if<Hidden>(&value); }
    friend bool operator==(const OverlayState&, const OverlayState&) = default;
};

// Where the suggestion pipeline stands.
struct SuggestionPipelinePhase {
    enum class Kind { disabled, idle, debouncing, generating, ready, failed };
    Kind kind = Kind::idle;
    std::string disabledReason;  // only for `disabled`

    static SuggestionPipelinePhase disabled(std::string reason) { return {Kind::disabled, std::move(reason)}; }
    static SuggestionPipelinePhase idle() { return {Kind::idle, {}}; }
    static SuggestionPipelinePhase debouncing() { return {Kind::debouncing, {}}; }
    static SuggestionPipelinePhase generating() { return {Kind::generating, {}}; }
    static SuggestionPipelinePhase ready() { return {Kind::ready, {}}; }
    static SuggestionPipelinePhase failed() { return {Kind::failed, {}}; }
    friend bool operator==(const SuggestionPipelinePhase& a, const SuggestionPipelinePhase& b) {
        return a.kind == b.kind && (a.kind != Kind::disabled || a.disabledReason == b.disabledReason);
    }
};

// The overlay as the coordinator and the presenter see it. Main thread.
class SuggestionOverlayControlling {
public:
    virtual ~SuggestionOverlayControlling() = default;
    virtual const OverlayState& state() const = 0;
    virtual void setOnStateChange(std::function<void(const OverlayState&)> callback) = 0;
    virtual void showSuggestion(const std::string& text, const SuggestionOverlayGeometry& geometry) = 0;
    virtual void hide(const std::string& reason) = 0;
    virtual void prewarm(const FocusedInputContext& context) = 0;
    virtual bool advanceInline(const std::string& remaining, const std::string& typed) = 0;
    // The text of a presentation held back, if any.
    virtual std::optional<std::string> heldPresentationText() const = 0;
};

}  // namespace dravel
