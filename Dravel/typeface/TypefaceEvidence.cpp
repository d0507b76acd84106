#include "Dravel/typeface/TypefaceEvidence.h"

#include <algorithm>
#include <cmath>

#include "Dravel/typeface/GhostFontResolver.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/foundation/Text.h"

namespace dravel {

std::string TypefaceEvidence::Verdict::description() const {
    switch (kind) {
        case Kind::family: return "family(\"" + family + "\")";
        case Kind::singleSample: return "singleSample";
        case Kind::undecidable: return "undecidable";
    }
    return "undecidable";
}

const TypefaceEvidence::Sample* TypefaceEvidence::scalingSample() const {
    if (auto* adopted = std::get_if<Adopted>(&scalingAdoption)) return &adopted->sample;
    if (auto* refined = std::get_if<Refined>(&scalingAdoption)) return &refined->sample;
    return nullptr;
}

std::optional<std::string> TypefaceEvidence::decidedFamily() const {
    if (auto* choice = std::get_if<ResolverChoice>(&familyDecision)) return choice->family;
    if (auto* switched = std::get_if<Switched>(&familyDecision)) return switched->family;
    if (auto* undecidable = std::get_if<Undecidable>(&familyDecision)) return undecidable->last;
    return std::nullopt;
}

void TypefaceEvidence::record(std::string_view text, double width, const std::optional<std::string>& resolverFamily) {
    const bool known = std::any_of(samples.begin(), samples.end(), [&](const Sample& s) { return s.text == text; });
    if (!known) {
        if (samples.size() >= maximumSamples) samples.erase(samples.begin());
        samples.push_back(Sample{std::string(text), width});
    }
    if (width > 0) {
        const std::size_t characters = platform::text::graphemeCount(text);
        if (std::holds_alternative<NoAdoption>(scalingAdoption)) {
            if (characters >= adoptionMinimumCharacters) scalingAdoption = Adopted{Sample{std::string(text), width}};
        } else if (auto* adopted = std::get_if<Adopted>(&scalingAdoption)) {
            if (characters >= 2 * platform::text::graphemeCount(adopted->sample.text)) {
                scalingAdoption = Refined{Sample{std::string(text), width}};
            }
        }
    }
    if (std::holds_alternative<Pending>(familyDecision) && samples.size() == 1 && resolverFamily) {
        familyDecision = ResolverChoice{*resolverFamily};
    }
}

bool TypefaceEvidence::familyFits(std::string_view family, const std::vector<const Sample*>& usable,
                                  std::string_view systemFamily, double pointSize) {
    std::optional<platform::Font> font = family == systemFamily
                                             ? platform::FontCatalog::shared().systemFont(pointSize)
                                             : GhostFontResolver::font(family, pointSize);
    for (const Sample* sample : usable) {
        if (!(sample->width > 0) || sample->text.empty() || !font) return false;
        const double width = platform::TextLine::width(sample->text, *font);
        if (!(width > 0)) return false;
        if (!(std::abs(width - sample->width) / sample->width <= widthTolerance)) return false;
    }
    return true;
}

TypefaceEvidence::Verdict TypefaceEvidence::verdict(const std::vector<std::string>& candidates,
                                                    std::string_view systemFamily, double pointSize) {
    using Kind = Verdict::Kind;
    if (samples.size() < 2) return {Kind::singleSample, {}};
    if (std::holds_alternative<Undecidable>(familyDecision)) return {Kind::undecidable, {}};

    std::vector<const Sample*> usable;
    for (const Sample& sample : samples) {
        if (platform::text::graphemeCount(sample.text) >= usableMinimumCharacters) usable.push_back(&sample);
    }
    if (usable.empty()) {
        if (auto decided = decidedFamily()) return {Kind::family, *decided};
        return {Kind::singleSample, {}};
    }

    std::optional<std::string> before;
    if (auto* switched = std::get_if<Switched>(&familyDecision)) {
        if (familyFits(switched->family, usable, systemFamily, pointSize)) return {Kind::family, switched->family};
        familyDecision = Undecidable{switched->family};
        return {Kind::undecidable, {}};
    }
    if (auto* choice = std::get_if<ResolverChoice>(&familyDecision)) {
        if (familyFits(choice->family, usable, systemFamily, pointSize)) return {Kind::family, choice->family};
        before = choice->family;
    }
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        if (familyFits(candidate, usable, systemFamily, pointSize)) {
            familyDecision = Switched{candidate};
            return {Kind::family, candidate};
        }
    }
    familyDecision = Undecidable{before};
    return {Kind::undecidable, {}};
}

}  // namespace dravel
