#pragma once

#include "Dravel/focus/FocusGeometryRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace dravel {

// The verdict on the focused element.
struct FocusCapability {
    enum class Kind { blocked, unsupported, supported };
    Kind kind = Kind::supported;
    std::string reason;  // empty for `supported`

    static FocusCapability blocked(std::string reason) { return {Kind::blocked, std::move(reason)}; }
    static FocusCapability unsupported(std::string reason) { return {Kind::unsupported, std::move(reason)}; }
    static FocusCapability supported() { return {Kind::supported, {}}; }

    // "Blocked", "Unsupported" or "Supported".
    std::string_view summary() const;
    friend bool operator==(const FocusCapability&, const FocusCapability&) = default;
};

// What a text target must expose.
enum class FocusCapabilityRequirement { textValue, selectionRange, caretBounds, editableTarget };

std::string_view rawValue(FocusCapabilityRequirement requirement);
std::optional<FocusCapabilityRequirement> focusCapabilityRequirement(std::string_view rawValue);
const std::vector<FocusCapabilityRequirement>& allFocusCapabilityRequirements();
std::string_view label(FocusCapabilityRequirement requirement);
// "Missing " + the label in lower case + ".".
std::string missingReason(FocusCapabilityRequirement requirement);

// One editing session.
struct FocusedInputSessionIdentity {
    std::int32_t processIdentifier = 0;
    std::string bundleIdentifier;
    std::uint64_t focusChangeSequence = 0;
    std::optional<std::string> focusedURLString;
    std::optional<std::string> windowTitle;

    FocusedInputSessionIdentity fillingMissingFields(const FocusedInputSessionIdentity& other) const;
    std::size_t hash() const;
    friend bool operator==(const FocusedInputSessionIdentity&, const FocusedInputSessionIdentity&) = default;
};

struct FocusedInputIdentity {
    std::string elementIdentifier;
    std::uint64_t focusChangeSequence = 0;
    friend bool operator==(const FocusedInputIdentity&, const FocusedInputIdentity&) = default;
};

// The field's text around the caret, its selection and whether it is secure:
// equal states mean the same caret, text and secrecy. A view over the
// strings of the record it was taken from, which must outlive it.
struct FieldTextState {
    TextRange selection;
    std::string_view precedingText;
    std::string_view trailingText;
    bool isSecure = false;
    friend bool operator==(const FieldTextState&, const FieldTextState&) = default;
};

// The most UTF-16 units of the field's text that a snapshot holds on each
// side of the selection (more only to keep a composed character whole). A
// text before the caret of at least this length may start anywhere in a
// longer document, and the next reading's may start later: typing slides
// the window.
inline constexpr long kFocusedTextWindowUTF16Units = 4096;

// The focused text field. Fields in declaration order; equality compares
// them in that order and stops at the first difference.
struct FocusedInputSnapshot {
    std::string applicationName;
    std::string bundleIdentifier;
    std::int32_t processIdentifier = 0;
    std::string elementIdentifier;
    std::string role;
    std::optional<std::string> subrole;
    Rect caretRect;
    std::optional<Rect> inputFrameRect;
    std::optional<Rect> elementFrameRect;
    std::optional<TextRange> hostMarkedTextRange;
    std::string caretSource;
    CaretGeometryQuality caretQuality = CaretGeometryQuality::exact;
    std::optional<double> observedCharWidth;
    std::optional<ObservedContentEdges> observedContentEdges;
    std::string precedingText;
    std::string trailingText;
    bool trailingTextUnavailable = false;
    TextRange selection;
    bool isSecure = false;
    bool isIntegratedTerminal = false;
    bool isWebContentField = false;
    std::uint64_t focusChangeSequence = 0;
    std::optional<std::string> focusedURLString;
    std::optional<ResolvedFieldStyle> resolvedFieldStyle;
    std::optional<std::string> windowTitle;
    std::optional<std::string> fieldPlaceholder;
    std::optional<HostTextMetrics> hostTextMetrics;

    FieldTextState textState() const { return {selection, precedingText, trailingText, isSecure}; }
    FocusedInputSessionIdentity sessionIdentity() const;
    friend bool operator==(const FocusedInputSnapshot& a, const FocusedInputSnapshot& b);
};

struct FocusSnapshot {
    std::string applicationName;
    std::optional<std::string> bundleIdentifier;
    FocusCapability capability;
    std::optional<FocusedInputSnapshot> context;
    friend bool operator==(const FocusSnapshot&, const FocusSnapshot&) = default;
};

struct FocusPollingEvent {
    long sequence = 0;
    std::uint64_t focusChangeSequence = 0;
    bool didChangeFocusedInput = false;
    std::string applicationName;
    std::string capabilitySummary;
    friend bool operator==(const FocusPollingEvent&, const FocusPollingEvent&) = default;
};

// The seven web-browser bundle-identifier prefixes, tested on the lower-cased
// identifier.
bool isBrowserBundleIdentifier(std::string_view bundleIdentifier);

// The window title that identifies a session: none with a page address or in
// a browser.
std::optional<std::string> sessionWindowTitle(const std::optional<std::string>& title,
                                              const std::optional<std::string>& focusedURLString,
                                              std::string_view bundleIdentifier);

}  // namespace dravel

template <>
struct std::hash<dravel::FocusedInputSessionIdentity> {
    std::size_t operator()(const dravel::FocusedInputSessionIdentity& v) const noexcept { return v.hash(); }
};
