#include "Dravel/context/ScalarFolder.h"

#include "Platform/foundation/Text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace dravel {

namespace text = platform::text;

namespace {

FoldedScalar ofKind(FoldedScalar::Kind kind) {
    FoldedScalar folded;
    folded.kind = kind;
    return folded;
}

FoldedScalar ofText(std::string_view seen) {
    FoldedScalar folded;
    folded.length = static_cast<std::uint8_t>(seen.copy(folded.bytes.data(), folded.bytes.size()));
    return folded;
}

FoldedScalar ofScalar(char32_t scalar) {
    std::string utf8;
    text::appendScalar(utf8, scalar);
    return ofText(utf8);
}

// The confusable skeletons of ICU's spoof checker, and for each skeleton
// the printable ASCII characters that have it ("l" for "1", "I", "l" and
// "|"; "O" for "0" and "O").
class Skeletons {
public:
    Skeletons() {
        UErrorCode status = U_ZERO_ERROR;
        checker_.reset(uspoof_open(&status));
        if (U_FAILURE(status)) checker_.reset();
        for (char c = '!'; c <= '~'; ++c)
            if (auto skeleton = of(static_cast<char32_t>(c))) ascii_[*skeleton].push_back(c);
    }

    // The printable ASCII characters that look like the scalar, or none.
    std::string_view asciiLookAlikes(char32_t scalar) const {
        const auto skeleton = of(scalar);
        if (!skeleton) return {};
        const auto it = ascii_.find(*skeleton);
        return it == ascii_.end() ? std::string_view() : std::string_view(it->second);
    }

private:
    std::optional<std::string> of(char32_t scalar) const {
        if (!checker_) return std::nullopt;
        const icu::UnicodeString input(static_cast<UChar32>(scalar));
        icu::UnicodeString skeleton;
        UErrorCode status = U_ZERO_ERROR;
        uspoof_getSkeletonUnicodeString(checker_.get(), 0, input, skeleton, &status);
        if (U_FAILURE(status)) return std::nullopt;
        std::string utf8;
        skeleton.toUTF8String(utf8);
        return utf8;
    }

    struct Close {
        void operator()(USpoofChecker* checker) const { uspoof_close(checker); }
    };
    std::unique_ptr<USpoofChecker, Close> checker_;
    std::unordered_map<std::string, std::string> ascii_;
};

const Skeletons& skeletons() {
    static const Skeletons instance;
    return instance;
}

const icu::Normalizer2* compatibilityDecomposition() {
    static const icu::Normalizer2* nfkd = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* instance = icu::Normalizer2::getNFKDInstance(status);
        return U_SUCCESS(status) ? instance : nullptr;
    }();
    return nfkd;
}

using platform::text::isASCIIDigit;
using platform::text::isASCIILower;
using platform::text::isASCIIUpper;

// Of the ASCII look-alikes, the one of the scalar's own kind: a capital for
// a capital, a small letter for a small one, a digit for a number, a mark
// for punctuation or a symbol.
char pickLookAlike(char32_t scalar, std::string_view lookAlikes) {
    const auto category = U_GET_GC_MASK(static_cast<UChar32>(scalar));
    const bool upper = u_isUUppercase(static_cast<UChar32>(scalar));
    const bool number = (category & U_GC_N_MASK) != 0;
    const bool mark = (category & (U_GC_P_MASK | U_GC_S_MASK)) != 0;
    auto rank = [&](char c) {
        const int kind = isASCIIUpper(c) ? 0 : isASCIILower(c) ? 1 : isASCIIDigit(c) ? 2 : 3;
        static constexpr int kUpperFirst[] = {0, 2, 1, 3};
        static constexpr int kLowerFirst[] = {1, 0, 2, 3};
        static constexpr int kDigitFirst[] = {2, 1, 0, 3};
        static constexpr int kMarkFirst[] = {2, 1, 3, 0};
        if (upper) return kUpperFirst[kind];
        if (number) return kDigitFirst[kind];
        if (mark) return kMarkFirst[kind];
        return kLowerFirst[kind];
    };
    char best = lookAlikes.front();
    for (const char c : lookAlikes)
        if (rank(c) < rank(best)) best = c;
    return best;
}

FoldedScalar foldASCII(char c) {
    switch (c) {
        case ' ':
            return ofKind(FoldedScalar::Kind::blank);
        case '\t':
            return ofKind(FoldedScalar::Kind::tab);
        case '\n':
        case '\v':
        case '\f':
        case '\r':
            return ofKind(FoldedScalar::Kind::lineBreak);
        default:
            break;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return ofKind(FoldedScalar::Kind::hidden);
    return ofText(std::string_view(&c, 1));
}

// Everything but the compatibility decomposition.
std::optional<FoldedScalar> foldByCategory(char32_t scalar) {
    const auto c = static_cast<UChar32>(scalar);
    const auto category = static_cast<UCharCategory>(u_charType(c));
    if (scalar == 0x85 || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR)
        return ofKind(FoldedScalar::Kind::lineBreak);
    if (u_isUWhiteSpace(c)) return ofKind(FoldedScalar::Kind::blank);
    if (category == U_FORMAT_CHAR || category == U_CONTROL_CHAR || category == U_NON_SPACING_MARK ||
        category == U_COMBINING_SPACING_MARK || category == U_ENCLOSING_MARK ||
        u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        return ofKind(FoldedScalar::Kind::hidden);
    if (category == U_DECIMAL_DIGIT_NUMBER) {
        const char digit = static_cast<char>('0' + u_charDigitValue(c));
        return ofText(std::string_view(&digit, 1));
    }
    if (category == U_DASH_PUNCTUATION) return ofText("-");
    return std::nullopt;
}

// The character as itself, with what kind of letter it is.
FoldedScalar ofItself(char32_t scalar) {
    FoldedScalar folded = ofScalar(scalar);
    const auto c = static_cast<UChar32>(scalar);
    if ((U_GET_GC_MASK(c) & U_GC_L_MASK) == 0) return folded;
    const auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    const bool wide = width == U_EA_WIDE || width == U_EA_FULLWIDTH;
    folded.letter = wide ? FoldedScalar::Letter::other : FoldedScalar::Letter::mayStandForASCII;
    folded.upper = u_isUUppercase(c);
    return folded;
}

FoldedScalar foldByLookAlike(char32_t scalar) {
    const auto c = static_cast<UChar32>(scalar);
    // No ideograph or Hangul syllable looks like an ASCII character.
    if (u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC) || u_getIntPropertyValue(c, UCHAR_HANGUL_SYLLABLE_TYPE) != 0)
        return ofItself(scalar);
    const std::string_view lookAlikes = skeletons().asciiLookAlikes(scalar);
    if (lookAlikes.empty()) return ofItself(scalar);
    const char seen = pickLookAlike(scalar, lookAlikes);
    return ofText(std::string_view(&seen, 1));
}

}  // namespace

FoldedScalar ScalarFolder::fold(char32_t scalar) {
    if (scalar < 0x80) return foldASCII(static_cast<char>(scalar));
    if (auto folded = foldByCategory(scalar)) return *folded;

    icu::UnicodeString decomposition;
    const icu::Normalizer2* nfkd = compatibilityDecomposition();
    if (!nfkd || !nfkd->getDecomposition(static_cast<UChar32>(scalar), decomposition))
        return foldByLookAlike(scalar);
    // The decomposition is final (decomposing it again changes nothing), so
    // its scalars fold without it.
    std::string seen;
    bool blank = false;
    for (int32_t i = 0; i < decomposition.length();) {
        const UChar32 part = decomposition.char32At(i);
        i += U16_LENGTH(part);
        const auto p = static_cast<char32_t>(part);
        FoldedScalar folded;
        if (p < 0x80) folded = foldASCII(static_cast<char>(p));
        else if (auto byCategory = foldByCategory(p)) folded = *byCategory;
        else folded = foldByLookAlike(p);
        if (folded.kind == FoldedScalar::Kind::text) seen += folded.text();
        blank = blank || folded.kind == FoldedScalar::Kind::blank || folded.kind == FoldedScalar::Kind::tab;
    }
    if (seen.size() > FoldedScalar{}.bytes.size()) return ofItself(scalar);
    if (!seen.empty()) return ofText(seen);
    return ofKind(blank ? FoldedScalar::Kind::blank : FoldedScalar::Kind::hidden);
}

bool ScalarFolder::continuesASCIIToken(char32_t scalar) {
    if (scalar < 0x80) return false;
    const FoldedScalar folded = fold(scalar);
    if (folded.kind == FoldedScalar::Kind::hidden) return true;
    if (folded.kind != FoldedScalar::Kind::text) return false;
    if (folded.letter == FoldedScalar::Letter::mayStandForASCII) return true;
    const std::string_view seen = folded.text();
    return seen.size() == 1 && (text::isASCIILetter(seen[0]) || text::isASCIIDigit(seen[0]));
}

}  // namespace dravel
