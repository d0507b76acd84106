#include "Dravel/session/AcceptanceChunking.h"

#include "Dravel/base/TextHelpers.h"
#include "Platform/foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <memory>

namespace dravel::SuggestionSessionReconciler {

namespace text = platform::text;

namespace {

constexpr std::array<std::string_view, 7> kCJKClosingBrackets{
    "\u300D", "\u300F", "\uFF09", "\u3011", "\u3009", "\u300B", "\uFF63"};
constexpr std::array<std::string_view, 7> kCJKOpeningBrackets{
    "\u300C", "\u300E", "\uFF08", "\u3010", "\u3008", "\u300A", "\uFF62"};
constexpr std::array<std::string_view, 7> kAttachedMarks{
    "\u3001", "\uFF0C", "\uFF64", "\u3002", "\uFF01", "\uFF1F", "\uFF61"};
constexpr std::array<std::string_view, 7> kSentenceTerminators{
    ".", "!", "?", "\u3002", "\uFF01", "\uFF1F", "\uFF61"};
constexpr std::array<std::string_view, 7> kPhraseClosersLatin{"\"", "'", ")", "]", "}", "\u201D", "\u2019"};
constexpr std::array<std::string_view, 3> kCJKCommas{"\u3001", "\uFF0C", "\uFF64"};

// How far the word segmentation looks ahead for the first word of an
// unspaced run; words of these scripts are far shorter, and the bound keeps
// chunking a long unspaced text linear.
constexpr std::size_t kSegmentationWindowCharacters = 64;

template <std::size_t N>
bool isOneOf(std::string_view character, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), character) != set.end();
}

bool isAttached(std::string_view c) { return isOneOf(c, kAttachedMarks) || isOneOf(c, kCJKClosingBrackets); }
bool isOpeningBracket(std::string_view c) { return isOneOf(c, kCJKOpeningBrackets); }
bool isPhraseCloser(std::string_view c) { return isOneOf(c, kPhraseClosersLatin) || isOneOf(c, kCJKClosingBrackets); }

icu::BreakIterator* threadWordIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

// The byte length of the first word the segmentation reports in `run`, or 0
// when it reports none.
std::size_t firstWordEnd(std::string_view run) {
    icu::BreakIterator* it = threadWordIterator();
    if (!it || run.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, run.data(), static_cast<int64_t>(run.size()), &status);
    if (U_FAILURE(status)) return 0;
    it->setText(&ut, status);
    std::size_t result = 0;
    if (U_SUCCESS(status)) {
        for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
            if (it->getRuleStatus() >= UBRK_WORD_NONE_LIMIT) {
                result = static_cast<std::size_t>(end);
                break;
            }
        }
    }
    // Detach before the text goes away.
    UText empty = UTEXT_INITIALIZER;
    utext_openUTF8(&empty, "", 0, &status);
    it->setText(&empty, status);
    utext_close(&empty);
    utext_close(&ut);
    return result;
}

bool holdsLetterOrNumber(text::GraphemeWalker& cursor, std::size_t from, std::size_t to) {
    for (std::size_t o = from; o < to; o = cursor.next(o)) {
        if (isLetterOrNumberCharacter(cursor.characterAt(o))) return true;
    }
    return false;
}

}  // namespace

bool firstScalarIsInRange(std::string_view character) {
    if (character.empty()) return false;
    const char32_t c = text::firstScalar(character);
    return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1100 && c <= 0x11FF) ||
           (c >= 0x1780 && c <= 0x17FF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x30000 && c <= 0x3134F);
}

std::string_view nextWordChunk(std::string_view t, bool keepPunctuation) {
    if (t.empty()) return t;
    text::GraphemeWalker cursor(t);
    const std::size_t end = t.size();

    std::size_t s = 0;
    while (s < end && isWhitespaceCharacter(cursor.characterAt(s))) s = cursor.next(s);
    if (s == end) return t;

    // e: the first white space at or after s. Found lazily for unspaced
    // runs (see below), eagerly otherwise.
    const std::string_view first = cursor.characterAt(s);
    std::optional<std::size_t> d;
    if (firstScalarIsInRange(first)) {
        std::size_t limit = s;
        for (std::size_t n = 0; limit < end && n < kSegmentationWindowCharacters; ++n) {
            if (isWhitespaceCharacter(cursor.characterAt(limit))) break;
            limit = cursor.next(limit);
        }
        const std::size_t wordEnd = firstWordEnd(t.substr(s, limit - s));
        if (wordEnd > 0) {
            std::size_t u = std::min(s + wordEnd, limit);
            // Keep to character boundaries.
            if (!text::isGraphemeBoundary(t, u)) u = text::graphemeBoundaryAtOrAfter(t, u);
            while (u < end && isAttached(cursor.characterAt(u))) u = cursor.next(u);
            d = u;
        }
    }
    if (!d) {
        if (isAttached(first) || isOpeningBracket(first)) {
            std::size_t u = s;
            while (u < end) {
                const std::string_view c = cursor.characterAt(u);
                if (!isAttached(c) && !isOpeningBracket(c)) break;
                u = cursor.next(u);
            }
            d = u;
        } else {
            std::size_t e = s;
            while (e < end && !isWhitespaceCharacter(cursor.characterAt(e))) e = cursor.next(e);
            d = e;
        }
    }

    if (!keepPunctuation) {
        std::optional<std::size_t> lastEnd;
        for (std::size_t o = s; o < *d;) {
            const std::size_t n = cursor.next(o);
            if (isLetterOrNumberCharacter(t.substr(o, n - o))) lastEnd = n;
            o = n;
        }
        if (lastEnd) d = *lastEnd;
    } else if (s < *d) {
        if (!holdsLetterOrNumber(cursor, s, *d) && !firstScalarIsInRange(first) && !isAttached(first) &&
            !isOpeningBracket(first)) {
            // A lone dash, bullet or symbol travels with the next word.
            std::size_t n = *d;
            while (n < end && isWhitespaceCharacter(cursor.characterAt(n))) n = cursor.next(n);
            std::size_t m = n;
            while (m < end && !isWhitespaceCharacter(cursor.characterAt(m))) m = cursor.next(m);
            if (n < m && holdsLetterOrNumber(cursor, n, m) && !firstScalarIsInRange(cursor.characterAt(n))) d = m;
        }
    }
    return t.substr(0, *d);
}

bool endsAtPhraseBoundary(std::string_view p, SentenceEndingPeriodTest periodTest) {
    if (p.empty()) return false;
    text::GraphemeWalker cursor(p);
    std::size_t endOfChar = p.size();
    while (endOfChar > 0) {
        const std::size_t start = cursor.previous(endOfChar);
        const std::string_view c = p.substr(start, endOfChar - start);
        if (isPhraseCloser(c)) {
            endOfChar = start;
            continue;
        }
        if (isOneOf(c, kCJKCommas)) return true;
        if (c == ".") return periodTest ? periodTest(p, start) : dravel::isSentenceEndingPeriod(p, start);
        return isOneOf(c, kSentenceTerminators);
    }
    return false;
}

std::string_view nextPhraseChunk(std::string_view t, bool keepPunctuation,
                                 SentenceEndingPeriodTest periodTest) {
    std::size_t taken = 0;
    while (taken < t.size()) {
        const std::string_view w = nextWordChunk(t.substr(taken), keepPunctuation);
        if (w.empty()) break;
        // A line feed ends the phrase; a CR LF pair is one character and is
        // not a line feed here.
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] != '\n') continue;
            const bool partOfCRLF = (taken + i > 0) && t[taken + i - 1] == '\r';
            if (!partOfCRLF) return t.substr(0, taken + i + 1);
        }
        taken += w.size();
        if (endsAtPhraseBoundary(t.substr(0, taken), periodTest)) break;
    }
    return t.substr(0, taken);
}

std::string wordJoinTail(std::string_view chunk, std::string_view remaining) {
    if (chunk.empty()) return std::string(chunk);
    const std::string_view last = text::lastGrapheme(chunk);
    if (!isLetterOrNumberCharacter(last) || firstScalarIsInRange(last)) return std::string(chunk);
    const std::string_view rest = text::dropFirstGraphemes(remaining, text::graphemeCount(chunk));
    std::size_t run = 0;
    while (run < rest.size() && (rest[run] == ' ' || rest[run] == '\t')) ++run;
    std::string out(chunk);
    out.append(rest.substr(0, run));
    return out;
}

std::string_view finalChunkText(std::string_view chunk, std::string_view precedingText) {
    if (precedingText.empty()) return chunk;
    std::size_t lastOffset = precedingText.size();
    const char32_t last = text::decodePrevious(precedingText, lastOffset);
    if (!text::contains(text::CharacterSet::whitespaces, last)) return chunk;
    text::GraphemeWalker cursor(chunk);
    std::size_t o = 0;
    while (o < chunk.size()) {
        const std::size_t n = cursor.next(o);
        if (!text::allScalars(chunk.substr(o, n - o), text::CharacterSet::whitespaces)) break;
        o = n;
    }
    return chunk.substr(o);
}

long wordCount(std::string_view t) {
    text::GraphemeWalker cursor(t);
    long words = 0;
    bool inToken = false;
    bool tokenCounts = false;
    for (std::size_t o = 0; o < t.size();) {
        const std::size_t n = cursor.next(o);
        const std::string_view c = t.substr(o, n - o);
        if (isWhitespaceCharacter(c)) {
            if (inToken && tokenCounts) ++words;
            inToken = tokenCounts = false;
        } else {
            inToken = true;
            if (!tokenCounts && text::anyScalar(c, text::CharacterSet::alphanumerics)) tokenCounts = true;
        }
        o = n;
    }
    if (inToken && tokenCounts) ++words;
    return words;
}

}  // namespace dravel::SuggestionSessionReconciler
