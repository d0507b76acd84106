#include "Dravel/focus/FocusSnapshotResolver.h"

#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/base/DravelLog.h"
#include "Dravel/focus/AXTreeDump.h"
#include "Dravel/focus/CandidateTextReader.h"
#include "Dravel/focus/FieldPurposeHeuristics.h"
#include "Dravel/focus/MarkedTextRanges.h"
#include "Platform/accessibility/Accessibility.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <limits>

namespace dravel {

namespace text = platform::text;

namespace {

constexpr std::string_view noTargetReason = "No nearby text target exposed the required Accessibility capabilities.";

long utf16Length(std::string_view s) { return static_cast<long>(text::utf16Length(s)); }

std::unordered_set<std::string> toSet(std::vector<std::string> names) {
    return {std::make_move_iterator(names.begin()), std::make_move_iterator(names.end())};
}

bool isEmptyOrAbsent(const std::optional<std::string>& s) { return !s || s->empty(); }

}  // namespace

std::optional<std::string>& FocusSnapshotResolver::lastDumpedElementKey() {
    static std::optional<std::string> key;
    return key;
}

TextWindow textWindow(std::string_view value, long location, long length) {
    const long total = utf16Length(value);
    if (total <= 0) return {value, 0, 0};
    const long start = std::clamp(location, 0L, total);
    long end = location > std::numeric_limits<long>::max() - length ? total : location + length;
    end = std::clamp(end, start, total);
    const long from = std::max(0L, start - FocusSnapshotResolver::textWindowSide);
    const long to = std::min(total, end + FocusSnapshotResolver::textWindowSide);
    const TextRange widened = text::rangeOfComposedCharacterSequences(value, TextRange{from, to - from});
    TextWindow out;
    out.text = text::substringUTF16(value, widened);
    out.location = std::max(0L, start - widened.location);
    out.length = std::min(std::max(0L, widened.length - out.location), end - start);
    return out;
}

FocusSnapshotResolver::FocusSnapshotResolver(platform::Accessibility& accessibility, ScreenCoordinates& screens,
                                             const SystemFontMetrics& fonts, const platform::Clock& clock,
                                             const platform::UserDefaults* defaults)
    : accessibility_(accessibility),
      screens_(screens),
      clock_(clock),
      defaults_(defaults),
      geometry_(screens, fonts, clock),
      hostTextMetrics_(screens, geometry_, clock),
      deepSearch_(screens, geometry_) {}

AXFocusCandidate FocusSnapshotResolver::candidateSnapshot(const AXUIElement& element,
                                                          const std::string& bundleIdentifier,
                                                          std::uint64_t sequence, const FocusedReading& focused) {
    AXFocusCandidate c{element, bundleIdentifier + "-" + element.elementIdentifier(), {}, {}};
    const bool isFocused = element == focused.element;
    // 1. Role and subrole.
    if (isFocused) {
        c.role = focused.role;
        c.subrole = focused.subrole;
    } else {
        c.role = element.string("AXRole").value_or("Unknown");
        c.subrole = element.string("AXSubrole");
    }
    // 2. Name sets.
    const auto attributeList = element.attributeNames();
    const auto parameterizedList = element.parameterizedAttributeNames();
    const auto attributeNames = toSet(attributeList);
    c.supportedParameterizedAttributes = toSet(parameterizedList);
    const auto& parameterizedNames = c.supportedParameterizedAttributes;

    // 3. Editability evidence.
    std::optional<bool> editable;
    if (attributeNames.contains("AXEditable")) editable = element.boolValue("AXEditable");
    const bool isEntryRole = textInputRoles().contains(c.role);
    long hint = (editable == true ? 10 : 0) + (isEntryRole ? 1 : 0);
    bool strong = false;
    if (editable == true || isEntryRole) {
        strong = true;
    } else if (c.role == "AXWebArea" && !editable) {
        auto settable = accessibility_.isAttributeSettable(element.reference(), "AXValue");
        strong = settable && *settable;
        if (!strong && isFocused) {
            strong = !isBrowserBundleIdentifier(bundleIdentifier) &&
                     std::ranges::all_of(FieldPurposeHeuristics::markedTextAttributeNames(),
                                         [&](const std::string& n) { return attributeNames.contains(n); });
        }
    } else if (isFocused && c.role == "AXWebArea") {
        if (isBrowserBundleIdentifier(bundleIdentifier)) {
            strong = false;
        } else {
            strong = std::ranges::all_of(FieldPurposeHeuristics::markedTextAttributeNames(),
                                         [&](const std::string& n) { return attributeNames.contains(n); });
        }
    }
    const bool readOnly = nonEditableRoles().contains(c.role);

    // 4–5. Text and selection, only for strongly editable targets.
    std::optional<TextRange> documentSelection;
    if (strong && !readOnly) {
        CandidateTextReading reading =
            readCandidateText(element, attributeList, parameterizedList, c.role, bundleIdentifier);
        documentSelection = reading.documentSelection;
        c.documentCaretLocation = reading.documentCaretLocation;
        c.textValue = std::move(reading.textValue);
        c.selection = reading.selection;
        c.trailingTextUnavailable = c.textValue && reading.trailingTextUnavailable;
        c.markedTextRange = reading.markedTextRange;
        c.usesMarkerSelection = reading.usesMarkerSelection;
    }

    // 6. Frames.
    if (attributeNames.contains("AXFrame")) c.elementFrameRect = geometry_.cocoaFrame(element);
    if (c.elementFrameRect) {
        double width = c.elementFrameRect->width(), x = c.elementFrameRect->minX();
        if (auto parent = element.element("AXParent")) {
            if (auto v = parent->value("AXFrame")) {
                if (const auto* raw = v->get<Rect>()) {
                    const Rect p = screens_.appKitRect(*raw);
                    if (p.width() > width) {
                        width = p.width();
                        x = p.minX();
                    }
                }
            }
        }
        c.inputFrameRect = Rect(x, c.elementFrameRect->minY(), std::max(500.0, width), c.elementFrameRect->height());
    }

    // 7. Caret.
    if (documentSelection) {
        CandidateCaretInput input{element,          isFocused,           attributeNames, parameterizedNames,
                                  *documentSelection, c.usesMarkerSelection, c.textValue,  c.selection,
                                  c.inputFrameRect, &staticRunWalkThrottle_, sequence};
        if (auto caret = candidateCaret(input, geometry_, screens_)) {
            c.caretRect = caret->rect;
            c.caretQuality = caret->quality;
            c.observedCharWidth = caret->observedCharWidth;
            c.caretSourceDetail = caret->sourceDetail;
            c.caretAllowsDeepSearch = caret->allowsDeepSearch;
        }
    }

    // 8. The left edge of the caret's line.
    {
        LineEdgeLookup lookup{element,
                              documentSelection,
                              c.selection,
                              &c.textValue,
                              c.caretRect,
                              c.caretQuality,
                              c.inputFrameRect,
                              LineContentEdgesLookup::supportsLineGeometry(parameterizedNames)};
        c.observedContentEdges = lineContentEdges_.lineContentEdges(lookup, sequence, geometry_, screens_);
    }

    // 9. Secure field.
    secureFieldVerdictCache_.prepare(sequence);
    if (FieldPurposeHeuristics::containsSecretFragment({c.role, c.subrole})) {
        c.isSecure = true;
        secureFieldVerdictCache_.store(c.elementIdentifier, true);
    } else if (const bool* stored = secureFieldVerdictCache_.find(c.elementIdentifier)) {
        c.isSecure = *stored;
    } else {
        const auto roleDescription = element.string("AXRoleDescription");
        const auto title = element.string("AXTitle");
        const auto description = element.string("AXDescription");
        c.isSecure = FieldPurposeHeuristics::describesSecretField(roleDescription, title, description);
        // A "not secure" verdict on a field that names itself nowhere yet is
        // not kept: its labels may still arrive.
        if (c.isSecure || !(isEmptyOrAbsent(roleDescription) && isEmptyOrAbsent(title) &&
                            isEmptyOrAbsent(description)))
            secureFieldVerdictCache_.store(c.elementIdentifier, c.isSecure);
    }
    if (c.isSecure) {
        // A secret never travels further: the text is dropped here, its
        // presence is kept so the field is still judged as a text target.
        if (c.textValue) c.textValue = std::string();
        if (c.selection) c.selection = TextRange{0, 0};
        c.markedTextRange.reset();
    }

    // 10. Remaining fields.
    c.vendsDOMAttributes = std::ranges::any_of(FieldPurposeHeuristics::domAttributeNames(),
                                               [&](const std::string& n) { return attributeNames.contains(n); });
    c.resolverCandidate = {hint, strong, readOnly, c.textValue.has_value(), c.selection.has_value(),
                           c.caretRect.has_value()};
    return c;
}

std::optional<AXFocusCandidate> FocusSnapshotResolver::winner(
    const std::vector<AXUIElement>& candidates, const std::string& bundleIdentifier, std::uint64_t sequence,
    const FocusedReading& focused, std::optional<FocusCapabilityCandidateEvaluation>& bestPartial) {
    for (const auto& element : candidates) {
        AXFocusCandidate candidate = candidateSnapshot(element, bundleIdentifier, sequence, focused);
        auto evaluation = candidate.resolverCandidate.evaluate();
        if (evaluation.missingCapabilities.empty()) return candidate;
        if (element == focused.element && DravelLog::focus().enabled(platform::LogLevel::debug)) {
            std::string missing;
            for (auto r : evaluation.missingCapabilities) {
                if (!missing.empty()) missing += ",";
                missing += rawValue(r);
            }
            DravelLog::focus().debug("Focused element lacks capabilities",
                                     {{"stage", "focused-element-partial"},
                                      {"role", candidate.role},
                                      {"missing", missing},
                                      {"has_text", candidate.textValue.has_value()},
                                      {"has_selection", candidate.selection.has_value()},
                                      {"has_caret", candidate.caretRect.has_value()}});
        }
        if (!bestPartial || evaluation.score > bestPartial->score) bestPartial = std::move(evaluation);
    }
    return std::nullopt;
}

FocusSnapshot FocusSnapshotResolver::resolveSnapshot(const AXUIElement& focusedElement,
                                                     const platform::RunningApplication& application,
                                                     std::uint64_t sequence) {
    // 1. Application.
    const std::string applicationName = application.localizedName.value_or("Unknown");
    const std::string bundleIdentifier = application.bundleIdentifier.value_or("unknown.bundle");
    auto refusal = [&](FocusCapability capability) {
        return FocusSnapshot{applicationName, bundleIdentifier, std::move(capability), std::nullopt};
    };

    // 2. Focused reading.
    FocusedReading focused{focusedElement, focusedElement.string("AXRole").value_or("Unknown"),
                           focusedElement.string("AXSubrole")};
    const std::string elementKey = bundleIdentifier + "-" + focusedElement.elementIdentifier();

    // 3. In debug mode each newly focused Chrome element is dumped once.
    if (bundleIdentifier == "com.google.Chrome" && elementKey != lastDumpedElementKey() &&
        DravelDebugOptions::isEnabled()) {
        lastDumpedElementKey() = elementKey;
        AXTreeDump::writeAXTreeDumpToDesktop(focusedElement, applicationName, bundleIdentifier, screens_, clock_,
                                             treeDumpDirectory_);
    }

    // 4. Candidates.
    std::unordered_set<std::string> visited;
    std::optional<FocusCapabilityCandidateEvaluation> bestPartial;
    auto neighbourhood = collectCandidateElements(focusedElement, visited);
    auto found = winner(neighbourhood.candidates, bundleIdentifier, sequence, focused, bestPartial);
    if (!found && isChromiumBasedApp(bundleIdentifier)) {
        std::vector<AXUIElement> seeds{focusedElement};
        seeds.insert(seeds.end(), neighbourhood.ancestors.begin(), neighbourhood.ancestors.end());
        std::vector<AXUIElement> descendants;
        appendDescendantCandidates(seeds, visited, descendants);
        found = winner(descendants, bundleIdentifier, sequence, focused, bestPartial);
    }
    // 5. Nothing resolved.
    if (!found) {
        std::string reason = bestPartial && !bestPartial->missingCapabilities.empty()
                                 ? missingReason(bestPartial->missingCapabilities.front())
                                 : std::string(noTargetReason);
        if (DravelLog::focus().enabled(platform::LogLevel::trace))
            DravelLog::focus().trace("Focus unsupported in " + applicationName + ": " + reason);
        return refusal(FocusCapability::unsupported(std::move(reason)));
    }
    AXFocusCandidate& w = *found;

    // 6. Selection.
    if (!w.selection) return refusal(FocusCapability::unsupported("Selection range is unavailable."));
    if (w.selection->location < 0 || w.selection->length < 0)
        return refusal(FocusCapability::unsupported("Selection range is invalid."));
    const TextRange rawSelection = *w.selection;

    // 7. A Chromium browser's inline completion in its address bar.
    // A view of the winner's text: the working text is never copied.
    std::string_view workingText = w.textValue ? std::string_view(*w.textValue) : std::string_view();
    TextRange selection = rawSelection;
    std::optional<TextRange> trimmedCompletion;
    const long textLength = utf16Length(workingText);
    if (selection.location != 0 && selection.length != 0 && selection.location + selection.length == textLength &&
        w.role == "AXTextField" && isChromiumBrowser(bundleIdentifier)) {
        workingText = text::prefixUTF16(workingText, static_cast<std::size_t>(selection.location));
        trimmedCompletion = TextRange{selection.location, textLength - selection.location};
        selection.length = 0;
    }
    // 8. Bounds.
    if (selection.location > utf16Length(workingText))
        return refusal(FocusCapability::unsupported("Selection range exceeds the current field value."));

    // 9. Deep caret search, when the winner's own caret is poor.
    std::optional<CaretGeometryResult> deep;
    const bool preciseCaret = w.caretRect && (w.caretQuality == CaretGeometryQuality::exact ||
                                              w.caretQuality == CaretGeometryQuality::derived);
    if (w.caretAllowsDeepSearch && !preciseCaret) {
        deep = deepWalkThrottle_.value(sequence, clock_.now(), [&] {
            return deepSearch_.deepCaretGeometry(focusedElement, w.element, w.inputFrameRect);
        });
    }

    // 10. Caret choice.
    Rect caretRect;
    CaretGeometryQuality quality = CaretGeometryQuality::estimated;
    std::string source;
    std::optional<CaretSourceDetail> detail = w.caretSourceDetail;
    std::optional<double> observedCharWidth = w.observedCharWidth;
    std::optional<ObservedContentEdges> observedContentEdges = w.observedContentEdges;
    if (w.caretRect && w.caretQuality == CaretGeometryQuality::exact) {
        caretRect = *w.caretRect;
        quality = CaretGeometryQuality::exact;
        source = "exact primary";
    } else if (w.caretRect && w.caretQuality == CaretGeometryQuality::derived) {
        caretRect = *w.caretRect;
        quality = CaretGeometryQuality::derived;
        source = "derived primary";
    } else if (deep) {
        caretRect = deep->rect;
        quality = deep->quality;
        observedCharWidth = deep->observedCharWidth;
        observedContentEdges = deep->observedContentEdges;
        detail = deep->sourceDetail;
        source = std::string(label(deep->quality)) + " deep";
    } else if (!w.caretRect) {
        return refusal(FocusCapability::unsupported("Caret bounds are unavailable."));
    } else {
        caretRect = *w.caretRect;
        quality = w.caretQuality.value_or(CaretGeometryQuality::estimated);
        source = std::string(w.caretQuality ? label(*w.caretQuality) : "unknown") + " primary-fallback";
    }
    if (detail) source += " (" + std::string(rawValue(*detail)) + ")";

    // 11. Text around the caret.
    const TextWindow window = textWindow(workingText, selection.location, selection.length);
    const long windowLength = utf16Length(window.text);
    FocusedInputSnapshot context;
    context.precedingText = std::string(
        text::prefixUTF16(window.text, static_cast<std::size_t>(std::min(window.location, windowLength))));
    context.trailingText = std::string(text::dropFirstUTF16(
        window.text, static_cast<std::size_t>(std::min(windowLength, window.location + window.length))));
    context.selection = TextRange{window.location, window.length};

    // 12–13. Web content and page context.
    context.isWebContentField = FieldPurposeHeuristics::isWebContentHost(bundleIdentifier, w.vendsDOMAttributes);
    if (!w.isSecure) {
        context.windowTitle = focusedElement.windowTitle();
        context.fieldPlaceholder = w.element.string("AXPlaceholderValue");
        const bool wantsAddress = (defaults_ && defaults_->boolValue(perDomainDisableKey)) ||
                                  context.isWebContentField || isBrowserBundleIdentifier(bundleIdentifier);
        if (wantsAddress) context.focusedURLString = w.element.urlString(6);
    }
    // 14. The host's inline chip.
    const auto chip = inlineSuggestionChipRange(workingText, selection, context.focusedURLString);

    // 15. Field style, read once per field and focus session. An empty
    // field has no character to take a style from: asking the cache would
    // only spend the field's few reads while the person has not typed yet,
    // and its first text would then never be read.
    const long workingLength = utf16Length(workingText);
    if (!w.isSecure && workingLength > 0) {
        const std::string fieldKey = std::to_string(application.processIdentifier) + ":" + w.elementIdentifier;
        const long caretIndex = w.documentCaretLocation.value_or(selection.location);
        const bool runSupported = w.supportedParameterizedAttributes.contains("AXStyleRangeForIndex");
        context.resolvedFieldStyle = fieldStyleCache_.resolve(
            fieldKey, caretIndex, clock_.now(),
            [&]() -> std::optional<TextRange> {
                if (!runSupported) return std::nullopt;
                return rangeValue(w.element.value("AXStyleRangeForIndex",
                                                  AXAttributeValue::number(static_cast<double>(
                                                      std::max(0L, caretIndex - 1)))));
            },
            caretRect.height(), [&] { return w.element.fieldStyle(selection.location, workingLength); });
    }

    // 20 (taken early). The verdict reads nothing that the steps below
    // produce; it comes first so that a refused field is never measured.
    auto reason = blockedReason(w, bundleIdentifier, selection, rawSelection, sequence);

    // 16. Host text metrics, only for a field the verdict has cleared.
    const ChosenCaret chosen{caretRect, quality, detail, observedContentEdges};
    std::optional<HostTextMetrics> hostMetrics;
    if (!reason)
        hostMetrics = hostTextMetrics_.hostTextMetrics(w, application.processIdentifier, workingText, selection,
                                                       chosen, isBrowserBundleIdentifier(bundleIdentifier));

    // 17. Integrated terminal: an xterm.js panel, or any field the desktop
    // calls a terminal's screen (a VTE or Konsole pane in an editor, or the
    // window of a terminal application).
    terminalDetectionCache_.prepare(sequence);
    if (const bool* stored = terminalDetectionCache_.find(elementKey)) {
        context.isIntegratedTerminal = *stored;
    } else {
        const auto classes = focusedElement.stringArray("AXDOMClassList").value_or(std::vector<std::string>{});
        context.isIntegratedTerminal =
            focused.subrole == platform::kAXTerminalSubrole || w.subrole == platform::kAXTerminalSubrole ||
            std::ranges::any_of(classes, [](const std::string& c) { return c.starts_with("xterm"); });
        terminalDetectionCache_.store(elementKey, context.isIntegratedTerminal);
    }

    // 18. Marked text.
    context.hostMarkedTextRange = w.markedTextRange ? w.markedTextRange : trimmedCompletion ? trimmedCompletion : chip;

    // 19. Line pitch from the caret's content edges as a last resort.
    context.hostTextMetrics = fillingLinePitch(std::move(hostMetrics), chosen.observedContentEdges);


    // 21. Result.
    context.applicationName = applicationName;
    context.bundleIdentifier = bundleIdentifier;
    context.processIdentifier = application.processIdentifier;
    context.elementIdentifier = w.elementIdentifier;
    context.role = w.role;
    context.subrole = w.subrole;
    context.caretRect = caretRect;
    context.inputFrameRect = w.inputFrameRect;
    context.elementFrameRect = w.elementFrameRect;
    context.caretSource = std::move(source);
    context.caretQuality = quality;
    context.observedCharWidth = observedCharWidth;
    context.observedContentEdges = observedContentEdges;
    context.trailingTextUnavailable = w.trailingTextUnavailable;
    context.isSecure = w.isSecure;
    context.focusChangeSequence = sequence;
    return FocusSnapshot{applicationName, bundleIdentifier,
                         reason ? FocusCapability::blocked(std::move(*reason)) : FocusCapability::supported(),
                         std::move(context)};
}

FieldLabelReading FocusSnapshotResolver::readFieldLabels(const AXFocusCandidate& c, std::uint64_t sequence) {
    const auto now = clock_.now();
    fieldLabelCache_.prepare(sequence);
    if (const auto* stored = fieldLabelCache_.find(c.elementIdentifier);
        stored && now - stored->readAt < std::chrono::seconds(1))
        return *stored;
    FieldLabelReading reading{now,
                              {c.element.string("AXTitle"), c.element.string("AXDescription"),
                               c.element.string("AXPlaceholderValue")},
                              std::nullopt};
    if (c.vendsDOMAttributes) {
        reading.domIdentifier = c.element.string("AXDOMIdentifier");
        reading.labels.push_back(reading.domIdentifier);
    }
    const bool allEmpty = std::ranges::all_of(reading.labels, isEmptyOrAbsent);
    if (!(allEmpty && c.vendsDOMAttributes)) fieldLabelCache_.store(c.elementIdentifier, reading);
    return reading;
}

bool FocusSnapshotResolver::isInsideWebArea(const AXFocusCandidate& c, std::uint64_t sequence) {
    webAreaAncestryCache_.prepare(sequence);
    if (const bool* stored = webAreaAncestryCache_.find(c.elementIdentifier)) return *stored;
    const bool inside = c.element.isInsideWebArea(128);
    webAreaAncestryCache_.store(c.elementIdentifier, inside);
    return inside;
}

std::optional<std::string> FocusSnapshotResolver::blockedReason(const AXFocusCandidate& c,
                                                                const std::string& bundleIdentifier,
                                                                TextRange selection, TextRange rawSelection,
                                                                std::uint64_t sequence) {
    namespace H = FieldPurposeHeuristics;
    // 1. Secure field.
    if (c.isSecure) return "Secure text input is active.";
    // 2. Mail's header fields.
    if (bundleIdentifier == "com.apple.mail" && c.role == "AXTextField") {
        if (auto identifier = c.element.string("AXIdentifier");
            identifier && H::mailHeaderFieldIdentifiers().contains(*identifier))
            return "Mail's address and subject fields are left to Mail; Tab moves to the next field there.";
    }
    // 3. Sign-in and verification fields.
    if (c.role == "AXTextField" || c.role == "AXComboBox") {
        const auto reading = readFieldLabels(c, sequence);
        const bool credential =
            std::ranges::any_of(reading.labels,
                                [](const auto& l) { return l && H::looksLikeCredentialLabel(*l); }) ||
            (reading.domIdentifier && H::isCredentialIdentifier(*reading.domIdentifier)) ||
            H::looksLikeEmailAddress(c.textValue);
        if (credential) return "Sign-in and verification fields are left alone.";
    }
    // 4. Search fields.
    if (c.role == "AXTextField" || c.role == "AXComboBox" || c.role == "AXSearchField") {
        const auto reading = readFieldLabels(c, sequence);
        if (auto signal = H::searchFieldSignal(c.role, c.subrole, reading.labels, reading.domIdentifier)) {
            const bool browser = isBrowserBundleIdentifier(bundleIdentifier);
            if (*signal == SearchFieldSignal::declared && !browser) return "Search fields are left to the app.";
            if (isInsideWebArea(c, sequence)) return "Search fields are left to the app.";
        }
    }
    // 5. A caret.
    if (selection.length < 1) return std::nullopt;
    // 6. Selected text.
    if (isChromiumBrowser(bundleIdentifier) && DravelLog::focus().enabled(platform::LogLevel::debug)) {
        DravelLog::focus().debug(
            "Chromium selection blocks the field",
            {{"stage", "chromium-selection"},
             {"role", c.role},
             {"selection", std::to_string(rawSelection.location) + "," + std::to_string(rawSelection.length)},
             {"value_length", c.textValue ? utf16Length(*c.textValue) : 0L},
             {"element", c.elementIdentifier}});
    }
    return "Text is currently selected.";
}

}  // namespace dravel
