#pragma once

#include "Dravel/focus/AXTextGeometryResolver.h"
#include "Dravel/focus/AXUIElement.h"
#include "Dravel/focus/CaretGeometry.h"
#include "Dravel/focus/FocusCapabilityCandidate.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace dravel {

// One element read completely as a possible text target. Rectangles in
// AppKit space; ranges in UTF-16 units.
struct AXFocusCandidate {
    AXUIElement element;
    std::string elementIdentifier;
    std::string role;
    std::optional<std::string> subrole;
    std::optional<std::string> textValue;
    bool trailingTextUnavailable = false;
    std::optional<TextRange> selection;
    std::optional<Rect> caretRect;
    std::optional<CaretGeometryQuality> caretQuality;
    std::optional<double> observedCharWidth;
    std::optional<ObservedContentEdges> observedContentEdges;
    std::optional<CaretSourceDetail> caretSourceDetail;
    bool caretAllowsDeepSearch = true;
    std::optional<Rect> inputFrameRect;
    std::optional<Rect> elementFrameRect;
    std::optional<TextRange> markedTextRange;
    bool isSecure = false;
    bool vendsDOMAttributes = false;
    bool usesMarkerSelection = false;
    std::optional<long> documentCaretLocation;
    std::unordered_set<std::string> supportedParameterizedAttributes;
    FocusCapabilityCandidate resolverCandidate;
};

struct FocusCandidateResolution {
    struct Resolved {
        AXFocusCandidate candidate;
    };
    struct Unresolved {
        std::optional<FocusCapabilityCandidateEvaluation> bestPartial;
    };
    std::variant<Resolved, Unresolved> value;
};

// The focused element as read once per resolution.
struct FocusedReading {
    AXUIElement element;
    std::string role;
    std::optional<std::string> subrole;
};

// The focused element, its parent and grandparent, then the children of
// each, every element at most once.
struct CandidateNeighbourhood {
    std::vector<AXUIElement> candidates;
    std::vector<AXUIElement> ancestors;
};
CandidateNeighbourhood collectCandidateElements(const AXUIElement& around, std::unordered_set<std::string>& visited);

// Breadth-first below the seeds: at most 200 elements examined, 12 hits,
// depth 6.
void appendDescendantCandidates(const std::vector<AXUIElement>& seeds, std::unordered_set<std::string>& visited,
                                std::vector<AXUIElement>& into);
bool isTextTargetCandidate(const AXUIElement& element);

// The inputs of the caret strategies of one candidate.
struct CandidateCaretInput {
    const AXUIElement& element;
    bool isFocusedElement = false;
    const std::unordered_set<std::string>& attributeNames;
    const std::unordered_set<std::string>& parameterizedNames;
    TextRange documentSelection;
    bool usesMarkerSelection = false;
    const std::optional<std::string>& textValue;
    const std::optional<TextRange>& selection;
    const std::optional<Rect>& anchorFrame;
    AXTextGeometryResolver::WalkThrottle* staticRunWalkThrottle = nullptr;
    std::uint64_t focusChangeSequence = 0;
};

// The first of six strategies that gives a caret, or none.
std::optional<CaretGeometryResult> candidateCaret(const CandidateCaretInput& input, AXTextGeometryResolver& geometry,
                                                  ScreenCoordinates& screens);

}  // namespace dravel
