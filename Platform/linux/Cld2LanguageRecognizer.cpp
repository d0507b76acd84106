#include "Platform/linux/Cld2LanguageRecognizer.h"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <algorithm>
#include <climits>

namespace CLD2 {
// Declared in CLD2's internal header; part of its public library.
const char* LanguageCode(Language lang);
}  // namespace CLD2

namespace dravel::platform {

std::vector<LanguageHypothesis> Cld2LanguageRecognizer::languageHypotheses(std::string_view text,
                                                                           const std::vector<std::string>& constraints,
                                                                           std::size_t maximum) const {
    if (text.empty() || maximum == 0 || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    CLD2::Language languages[3];
    int percents[3] = {0, 0, 0};
    double scores[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    int validPrefix = 0;
    CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::ExtDetectLanguageSummaryCheckUTF8(text.data(), static_cast<int>(text.size()), true, &hints, 0, languages,
                                            percents, scores, nullptr, &textBytes, &reliable, &validPrefix);
    std::vector<LanguageHypothesis> result;
    for (int i = 0; i < 3; ++i) {
        if (languages[i] == CLD2::UNKNOWN_LANGUAGE || languages[i] == CLD2::TG_UNKNOWN_LANGUAGE || percents[i] <= 0)
            continue;
        std::string code = CLD2::LanguageCode(languages[i]);
        // CLD2 names a few languages by older or regional codes.
        if (code == "iw") code = "he";
        if (!constraints.empty() && std::find(constraints.begin(), constraints.end(), code) == constraints.end())
            continue;
        auto existing = std::find_if(result.begin(), result.end(), [&](const auto& h) { return h.language == code; });
        if (existing != result.end())
            existing->probability += percents[i] / 100.0;
        else
            result.push_back({code, percents[i] / 100.0});
    }
    if (!constraints.empty()) {
        double total = 0;
        for (const auto& h : result) total += h.probability;
        if (total > 0)
            for (auto& h : result) h.probability /= total;
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.probability > b.probability; });
    if (result.size() > maximum) result.resize(maximum);
    return result;
}

}  // namespace dravel::platform
