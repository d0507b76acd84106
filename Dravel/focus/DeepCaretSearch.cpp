#include "Dravel/focus/DeepCaretSearch.h"

#include "Dravel/base/TextHelpers.h"
#include "Dravel/focus/FieldPurposeHeuristics.h"
#include "Platform/foundation/Text.h"

#include <deque>
#include <unordered_set>

namespace dravel {

namespace {

bool isPrecise(CaretGeometryQuality q) { return q == CaretGeometryQuality::exact || q == CaretGeometryQuality::derived; }

}  // namespace

std::optional<Rect> DeepCaretSearch::sane(const Rect& axRect, const std::optional<Rect>& inputFrame) const {
    const Rect r = screens_->appKitRect(axRect, inputFrame);
    if (!inputFrame || inputFrame->isEmpty()) return r;
    if (!inputFrame->insetBy(-sanityTolerance, -sanityTolerance).contains(Point{r.midX(), r.midY()}))
        return std::nullopt;
    return r;
}

std::optional<CaretGeometryResult> DeepCaretSearch::caretGeometry(const AXUIElement& element, long location,
                                                                  const std::optional<Rect>& inputFrame) const {
    const auto parameterized = nameSet(element.parameterizedAttributeNames());
    const auto attributes = nameSet(element.attributeNames());
    const std::optional<std::string> value =
        attributes.contains("AXValue") ? element.string("AXValue") : std::optional<std::string>();
    const auto previous = AXTextGeometryResolver::character(location, value);
    const bool previousIsBreak = previous && isLineBreakCharacter(*previous);

    if (parameterized.contains("AXBoundsForRange")) {
        // 1. The character before the caret.
        if (location >= 1 && previous && !previousIsBreak) {
            if (auto r = element.rect("AXBoundsForRange", TextRange{location - 1, 1});
                r && r->width() > 0 && r->height() > 0 && r->isFinite()) {
                if (auto c = sane(*r, inputFrame)) {
                    const double x = value && FieldPurposeHeuristics::isRightToLeftText(*value) ? c->minX() : c->maxX();
                    return CaretGeometryResult{Rect(x, c->minY(), 2, c->height()), CaretGeometryQuality::exact,
                                               std::nullopt, std::nullopt, CaretSourceDetail::previousCharacter, true};
                }
            }
        }
        // 2. Zero-length bounds at the caret.
        if (auto r = element.rect("AXBoundsForRange", TextRange{location, 0});
            r && r->height() > 0 && r->isFinite()) {
            if (auto c = sane(*r, inputFrame)) {
                const Rect fallback = c->isEmpty() ? *c : Rect(c->minX(), c->minY(), 2, c->height());
                const long valueLength = value ? static_cast<long>(platform::text::utf16Length(*value)) : 0;
                ZeroLengthCaretContext context{element, location, false, inputFrame,
                                               previousIsBreak && location >= valueLength};
                return geometry_->zeroLengthResult(context, fallback);
            }
        }
    }
    // 3. Text-marker bounds.
    if (auto r = element.selectedTextMarkerBounds(); r && r->height() > 0 && r->isFinite()) {
        if (auto c = sane(*r, inputFrame)) {
            const Rect rect = c->isEmpty() ? *c : Rect(c->minX(), c->minY(), 2, c->height());
            return CaretGeometryResult{rect, CaretGeometryQuality::exact, std::nullopt, std::nullopt,
                                       CaretSourceDetail::textMarker, true};
        }
    }
    // 4. The geometry resolver on the element's own text.
    if (value && !value->empty()) return geometry_->resolve(element, location, *value, inputFrame, nullptr, 0);
    return std::nullopt;
}

std::optional<CaretGeometryResult> DeepCaretSearch::deepCaretSearch(const AXUIElement& from,
                                                                    const std::optional<Rect>& inputFrame) const {
    std::deque<std::pair<AXUIElement, int>> queue;
    queue.emplace_back(from, 0);
    std::unordered_set<std::string> examined;
    int count = 0;
    std::optional<CaretGeometryResult> best;
    int bestDepth = -1;
    while (!queue.empty() && count < mostElements) {
        auto [element, depth] = std::move(queue.front());
        queue.pop_front();
        if (!examined.insert(element.elementIdentifier()).second) continue;
        if (auto selection = rangeValue(element.value("AXSelectedTextRange")); selection && selection->length == 0) {
            if (auto result = caretGeometry(element, selection->location, inputFrame);
                result && isPrecise(result->quality)) {
                const bool replace =
                    !best || bestDepth < depth ||
                    (bestDepth == depth && best->quality == CaretGeometryQuality::derived &&
                     result->quality == CaretGeometryQuality::exact);
                if (replace) {
                    best = std::move(result);
                    bestDepth = depth;
                }
            }
        }
        if (depth <= deepestLevel - 1) {
            for (auto& child : element.children()) queue.emplace_back(std::move(child), depth + 1);
        }
        ++count;
    }
    return best;
}

std::optional<CaretGeometryResult> DeepCaretSearch::deepCaretGeometry(const AXUIElement& focusedElement,
                                                                      const AXUIElement& candidateElement,
                                                                      const std::optional<Rect>& inputFrame) const {
    if (auto found = deepCaretSearch(candidateElement, inputFrame)) return found;
    if (focusedElement.elementIdentifier() != candidateElement.elementIdentifier())
        return deepCaretSearch(focusedElement, inputFrame);
    return std::nullopt;
}

}  // namespace dravel
