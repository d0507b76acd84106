#pragma once

// The rules that tell usable screen text from recognition debris: toolbar
// glyphs read as letters, icons read as "il1", half-read words and the
// user's own typing as it shows in the field. Pure functions; any thread.

#include "Dravel/context/OCRLine.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace dravel {

class OCRTextHygiene {
public:
    using OCRLine = dravel::OCRLine;

    OCRTextHygiene() = delete;

    static constexpr float kMinimumConfidence = 0.4f;
    static constexpr double kMaximumNoiseRatio = 0.2;
    static constexpr double kMinimumAlphanumericRatio = 0.5;
    static constexpr std::size_t kMinimumEchoLength = 4;

    // The ASCII punctuation that is not noise (all but the circumflex).
    static const std::unordered_set<char32_t>& allowedSymbols();

    // The lines that pass every rule, trimmed, the first `maxLines` of them
    // joined by "\n", cut to `maxCharacters` characters.
    static std::string cleanedText(const std::vector<OCRLine>& lines, std::string_view fieldText, int maxLines,
                                   int maxCharacters);
    // The same with the field's key (`fieldKey`) worked out once, for
    // callers that clean many lists against one field.
    static std::string cleanedTextWithFieldKey(const std::vector<OCRLine>& lines, std::string_view fieldKey,
                                               int maxLines, int maxCharacters);
    // The field text lower-cased with its white space collapsed.
    static std::string fieldKey(std::string_view fieldText);

    // Whether a line of `candidate` is really new against `reference` and
    // the field's own texts (not the user's typing, not recognition noise).
    static bool hasNovelLine(std::string_view candidate, std::string_view reference,
                             const std::vector<std::string>& fieldTexts);

    // The rules, each keeping the lines that pass in their order.
    static std::vector<OCRLine> filteringLowConfidence(std::vector<OCRLine> lines,
                                                       float minimumConfidence = kMinimumConfidence);
    static std::vector<OCRLine> removingReplacementCharacters(std::vector<OCRLine> lines);
    static std::vector<OCRLine> removingSymbolNoise(std::vector<OCRLine> lines,
                                                    double maximumNoiseRatio = kMaximumNoiseRatio);
    static std::vector<OCRLine> removingDigitLetterConfusion(std::vector<OCRLine> lines);
    static std::vector<OCRLine> filteringLowAlphanumeric(std::vector<OCRLine> lines,
                                                         double minimumRatio = kMinimumAlphanumericRatio);
    static std::vector<OCRLine> removingFieldEcho(std::vector<OCRLine> lines, std::string_view fieldKey,
                                                  std::size_t minimumLength = kMinimumEchoLength);

    // A word with a digit that has a lower-case character before it and a
    // letter after it ("he1lo", "mp3s"; not "iPhone15", "3pm").
    static bool hasDigitLetterConfusion(std::string_view word);
    // Alphanumeric scalars among the scalars that are not white space; 0
    // for a blank text.
    static double alphanumericRatio(std::string_view text);
    // The lower-cased runs of letters and numbers joined by single spaces,
    // in canonical composition ("Inbox (3) — Mail" gives "inbox 3 mail").
    static std::string matchKey(std::string_view text);
    static bool isNovelLine(std::string_view line, const std::unordered_set<std::string>& knownKeys,
                            const std::vector<std::string>& fieldKeys);
    // The pieces between line feeds, empty ones left out ("\r\n" is one
    // character and does not split).
    static std::vector<std::string_view> lines(std::string_view text);
};

}  // namespace dravel
