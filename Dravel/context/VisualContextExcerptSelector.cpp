#include "Dravel/context/VisualContextExcerptSelector.h"

#include "Dravel/context/OCRTextHygiene.h"
#include "Dravel/prompt/PromptContextSanitizer.h"
#include "Platform/foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace dravel {

namespace text = platform::text;

namespace {

constexpr int kLinesPerClean = 40;
constexpr double kBesideFieldPenalty = 1.0;

struct Candidate {
    std::size_t index = 0;
    std::string text;
    double score = 0;  // smaller is nearer
};

}  // namespace

std::string VisualContextExcerptSelector::excerpt(const std::vector<OCRLine>& lines, std::string_view fieldText,
                                                  const std::optional<platform::Rect>& focusBounds,
                                                  const std::optional<platform::Rect>& composerBounds,
                                                  int maxCharacters) {
    if (maxCharacters < 1) return {};
    const std::string fieldKey = OCRTextHygiene::fieldKey(fieldText);

    std::unordered_set<std::string> taken;
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const OCRLine& line = lines[i];
        const bool placed = line.boundingBox && focusBounds;
        bool overlapsField = false;
        if (placed) {
            const platform::Rect& box = *line.boundingBox;
            const platform::Rect& focus = *focusBounds;
            overlapsField = focus.minX() <= box.maxX() && box.minX() <= focus.maxX();
            const double lowerEdge = std::min(focus.minY(), (composerBounds ? *composerBounds : focus).minY());
            if (overlapsField && box.midY() >= lowerEdge && box.midY() <= focus.maxY()) continue;
        }

        const std::string cleaned = PromptContextSanitizer::sanitize(
            OCRTextHygiene::cleanedTextWithFieldKey({line}, fieldKey, kLinesPerClean, maxCharacters));
        if (cleaned.empty()) continue;
        if (!taken.insert(text::lowercased(cleaned)).second) continue;

        double score = -static_cast<double>(i);
        if (placed) {
            score =
                std::abs(line.boundingBox->midY() - focusBounds->midY()) + (overlapsField ? 0 : kBesideFieldPenalty);
            // A box with no finite place ranks after every placed line.
            if (!std::isfinite(score)) score = std::numeric_limits<double>::infinity();
        }
        candidates.push_back({i, cleaned, score});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score < b.score; });

    std::size_t remaining = static_cast<std::size_t>(maxCharacters);
    std::vector<Candidate*> chosen;
    for (Candidate& candidate : candidates) {
        const std::size_t separator = chosen.empty() ? 0 : 1;
        if (remaining < separator + 1) break;
        const std::size_t length = text::graphemeCount(candidate.text);
        if (length + separator > remaining) {
            if (!chosen.empty()) continue;
            candidate.text = std::string(text::prefixGraphemes(candidate.text, remaining));
            chosen.push_back(&candidate);
            remaining = 0;
            continue;
        }
        chosen.push_back(&candidate);
        remaining -= length + separator;
    }
    std::sort(chosen.begin(), chosen.end(), [](const Candidate* a, const Candidate* b) { return a->index < b->index; });
    std::string out;
    for (const Candidate* candidate : chosen) {
        if (!out.empty()) out.push_back('\n');
        out += candidate->text;
    }
    return out;
}

}  // namespace dravel
