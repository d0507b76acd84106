#include "Dravel/focus/FocusCandidateSearch.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/focus/FieldPurposeHeuristics.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace dravel {

namespace {

constexpr int ancestorLevels = 2;
constexpr int deepestExpandedDepth = 5;
constexpr int mostExamined = 200;
constexpr int mostHits = 12;
constexpr double sanityMargin = 80;

bool passesSanityCheck(const Rect& r, const std::optional<Rect>& anchor) {
    if (!anchor || anchor->isEmpty()) return true;
    return anchor->insetBy(-sanityMargin, -sanityMargin).contains(platform::Point{r.midX(), r.midY()});
}

Rect caretBar(const Rect& r) { return r.isEmpty() ? r : Rect(r.minX(), r.minY(), 2, r.height()); }

bool usable(const std::optional<Rect>& r, bool needsWidth) {
    return r && isFinite(*r) && r->height() > 0 && (!needsWidth || r->width() > 0);
}

}  // namespace

CandidateNeighbourhood collectCandidateElements(const AXUIElement& around, std::unordered_set<std::string>& visited) {
    CandidateNeighbourhood out;
    if (visited.insert(around.elementIdentifier()).second) out.candidates.push_back(around);
    AXUIElement current = around;
    for (int level = 0; level < ancestorLevels; ++level) {
        auto parent = current.element("AXParent");
        if (!parent) break;
        out.ancestors.push_back(*parent);
        if (visited.insert(parent->elementIdentifier()).second) out.candidates.push_back(*parent);
        current = *parent;
    }
    std::vector<AXUIElement> sources{around};
    sources.insert(sources.end(), out.ancestors.begin(), out.ancestors.end());
    for (const auto& source : sources) {
        for (auto& child : source.children()) {
            if (visited.insert(child.elementIdentifier()).second) out.candidates.push_back(std::move(child));
        }
    }
    return out;
}

bool isTextTargetCandidate(const AXUIElement& element) {
    const std::string role = element.string("AXRole").value_or("");
    if (textInputRoles().contains(role)) return true;
    if (nonEditableRoles().contains(role)) return false;
    const auto names = element.attributeNames();
    auto lists = [&](std::string_view n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    if (lists("AXSelectedTextMarkerRange") || lists("AXSelectedTextRange")) return true;
    if (lists("AXEditable")) return element.boolValue("AXEditable") == true;
    return false;
}

void appendDescendantCandidates(const std::vector<AXUIElement>& seeds, std::unordered_set<std::string>& visited,
                                std::vector<AXUIElement>& into) {
    std::deque<std::pair<AXUIElement, int>> queue;
    for (const auto& seed : seeds) queue.emplace_back(seed, 0);
    std::unordered_set<std::string> taken;
    int hits = 0, examined = 0;
    while (!queue.empty()) {
        auto [element, depth] = std::move(queue.front());
        queue.pop_front();
        std::string identity = element.elementIdentifier();
        if (!taken.insert(identity).second) continue;
        ++examined;
        if (isTextTargetCandidate(element)) {
            if (visited.insert(identity).second) into.push_back(element);
            ++hits;
        }
        if (depth <= deepestExpandedDepth) {
            for (auto& child : element.children()) queue.emplace_back(std::move(child), depth + 1);
        }
        if (examined >= mostExamined || hits >= mostHits) break;
    }
}

std::optional<CaretGeometryResult> candidateCaret(const CandidateCaretInput& in, AXTextGeometryResolver& geometry,
                                                  ScreenCoordinates& screens) {
    const long docLoc = in.documentSelection.location;
    const long caretOffset = in.selection ? in.selection->location : docLoc;
    const auto prevChar = AXTextGeometryResolver::character(caretOffset, in.textValue);
    const bool prevIsBreak = prevChar && isLineBreakCharacter(*prevChar);

    if (in.parameterizedNames.contains("AXBoundsForRange") && !in.usesMarkerSelection) {
        // 1. The character before the caret.
        if (docLoc > 0 && prevChar && !prevIsBreak) {
            auto raw = in.element.rect("AXBoundsForRange", TextRange{docLoc - 1, 1});
            if (usable(raw, true)) {
                const Rect r = screens.appKitRect(*raw, in.anchorFrame);
                if (passesSanityCheck(r, in.anchorFrame)) {
                    const bool rtl = in.textValue && FieldPurposeHeuristics::isRightToLeftText(*in.textValue);
                    CaretGeometryResult result;
                    result.rect = Rect(rtl ? r.minX() : r.maxX(), r.minY(), 2, r.height());
                    result.quality = CaretGeometryQuality::exact;
                    result.sourceDetail = CaretSourceDetail::previousCharacter;
                    result.allowsDeepSearch = true;
                    return result;
                }
            }
        }
        // 2. Zero-length bounds at the caret.
        auto raw = in.element.rect("AXBoundsForRange", TextRange{docLoc, 0});
        if (usable(raw, false)) {
            const Rect r = screens.appKitRect(*raw, in.anchorFrame);
            if (passesSanityCheck(r, in.anchorFrame)) {
                const long textLength =
                    in.textValue ? static_cast<long>(platform::text::utf16Length(*in.textValue)) : 0;
                ZeroLengthCaretContext context{
                    in.element, docLoc,
                    in.parameterizedNames.contains("AXLineForIndex") && in.parameterizedNames.contains("AXRangeForLine"),
                    in.anchorFrame, prevIsBreak && caretOffset >= textLength};
                return geometry.zeroLengthResult(context, caretBar(r));
            }
        }
    }
    // 3. Text-marker bounds.
    if (auto raw = in.element.selectedTextMarkerBounds(); usable(raw, false)) {
        const Rect r = screens.appKitRect(*raw, in.anchorFrame);
        if (passesSanityCheck(r, in.anchorFrame)) {
            CaretGeometryResult result;
            result.rect = caretBar(r);
            result.quality = CaretGeometryQuality::exact;
            result.sourceDetail = CaretSourceDetail::textMarker;
            return result;
        }
    }
    // 4. The geometry resolver (static-text runs and line probes).
    if (in.textValue && !in.textValue->empty()) {
        if (auto r = geometry.resolve(in.element, caretOffset, *in.textValue, in.anchorFrame,
                                      in.isFocusedElement ? in.staticRunWalkThrottle : nullptr,
                                      in.focusChangeSequence))
            return r;
    }
    // 5. An estimate from the frame.
    if (in.attributeNames.contains("AXFrame")) {
        if (auto v = in.element.value("AXFrame")) {
            if (const auto* frame = v->get<Rect>(); frame && !frame->isEmpty()) {
                const Rect f = screens.appKitRect(*frame);
                CaretGeometryResult result;
                if (f.width() > 10 && in.textValue) {
                    const double x =
                        std::min(geometry.estimatedCaretX(*in.textValue, caretOffset, f), f.maxX());
                    result.rect = geometry.fallbackCaretRect(*in.textValue, f, x);
                } else {
                    result.rect = f;
                }
                result.quality = CaretGeometryQuality::estimated;
                return result;
            }
        }
    }
    return std::nullopt;
}

}  // namespace dravel
