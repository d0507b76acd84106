#include "Platform/foundation/Text.h"

// Character sets, Unicode properties of single scalars and ASCII case.

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dravel::platform::text {

// ---- Character sets -------------------------------------------------------

namespace {

bool containsByDatabase(CharacterSet set, char32_t c) {
    const auto cp = static_cast<UChar32>(c);
    switch (set) {
    case CharacterSet::whitespaces:
        return c == 0x09 || (U_GET_GC_MASK(cp) & U_GC_ZS_MASK) != 0;
    case CharacterSet::whitespacesAndNewlines:
        return (c >= 0x09 && c <= 0x0D) || c == 0x85 || (U_GET_GC_MASK(cp) & U_GC_Z_MASK) != 0;
    case CharacterSet::newlines:
        return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    case CharacterSet::letters:
        return (U_GET_GC_MASK(cp) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
    case CharacterSet::decimalDigits:
        return (U_GET_GC_MASK(cp) & U_GC_ND_MASK) != 0;
    case CharacterSet::alphanumerics:
        return (U_GET_GC_MASK(cp) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
    case CharacterSet::punctuationCharacters:
        return (U_GET_GC_MASK(cp) & U_GC_P_MASK) != 0;
    case CharacterSet::symbols:
        return (U_GET_GC_MASK(cp) & U_GC_S_MASK) != 0;
    case CharacterSet::uppercaseLetters:
        return (U_GET_GC_MASK(cp) & (U_GC_LU_MASK | U_GC_LT_MASK)) != 0;
    case CharacterSet::lowercaseLetters:
        return (U_GET_GC_MASK(cp) & U_GC_LL_MASK) != 0;
    case CharacterSet::controlCharacters:
        return (U_GET_GC_MASK(cp) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0;
    }
    return false;
}

constexpr unsigned kCharacterSetCount = static_cast<unsigned>(CharacterSet::controlCharacters) + 1;

// The sets each ASCII scalar belongs to, one bit per set, read from the
// character database once: most text is mostly ASCII, and a table is far
// cheaper than a lookup in the database.
const std::array<std::uint16_t, 0x80>& asciiSetMembership() {
    static_assert(kCharacterSetCount <= 16);
    static const std::array<std::uint16_t, 0x80> table = [] {
        std::array<std::uint16_t, 0x80> bits{};
        for (char32_t c = 0; c < 0x80; ++c) {
            for (unsigned set = 0; set < kCharacterSetCount; ++set) {
                if (containsByDatabase(static_cast<CharacterSet>(set), c))
                    bits[c] = static_cast<std::uint16_t>(bits[c] | (1u << set));
            }
        }
        return bits;
    }();
    return table;
}

}  // namespace

bool contains(CharacterSet set, char32_t c) {
    if (c < 0x80) return ((asciiSetMembership()[c] >> static_cast<unsigned>(set)) & 1u) != 0;
    return containsByDatabase(set, c);
}

bool allScalars(std::string_view s, CharacterSet set) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (!contains(set, decodeNext(s, i))) return false;
    }
    return true;
}

bool anyScalar(std::string_view s, CharacterSet set) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (contains(set, decodeNext(s, i))) return true;
    }
    return false;
}

namespace {

// The text without the scalars at its start (or end) for which `inSet` holds.
template <typename InSet>
std::string_view withoutLeadingScalars(std::string_view s, InSet inSet) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t next = i;
        if (!inSet(decodeNext(s, next))) break;
        i = next;
    }
    return s.substr(i);
}

template <typename InSet>
std::string_view withoutTrailingScalars(std::string_view s, InSet inSet) {
    std::size_t i = s.size();
    while (i > 0) {
        std::size_t prev = i;
        if (!inSet(decodePrevious(s, prev))) break;
        i = prev;
    }
    return s.substr(0, i);
}

}  // namespace

std::string_view trimmingStart(std::string_view s, CharacterSet set) {
    return withoutLeadingScalars(s, [set](char32_t c) { return contains(set, c); });
}

std::string_view trimmingEnd(std::string_view s, CharacterSet set) {
    return withoutTrailingScalars(s, [set](char32_t c) { return contains(set, c); });
}

std::string_view trimming(std::string_view s, CharacterSet set) { return trimmingEnd(trimmingStart(s, set), set); }

std::string_view trimmingStart(std::string_view s, ScalarPredicate inSet) { return withoutLeadingScalars(s, inSet); }

std::string_view trimmingEnd(std::string_view s, ScalarPredicate inSet) { return withoutTrailingScalars(s, inSet); }

std::string_view trimming(std::string_view s, ScalarPredicate inSet) {
    return trimmingEnd(trimmingStart(s, inSet), inSet);
}

// ---- Scalar properties ----------------------------------------------------

bool isWhiteSpaceScalar(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool isAlphabeticScalar(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool isNumericScalar(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isUppercaseScalar(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0;
}
bool isLowercaseScalar(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE) != 0;
}
bool isLetterScalar(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_isalpha(static_cast<UChar32>(c)) != 0;
}

bool containsLineBreak(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (isLineBreakScalar(decodeNext(s, i))) return true;
    }
    return false;
}

// ---- ASCII case -----------------------------------------------------------

std::string asciiLowercased(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = asciiLowercased(c);
    return out;
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLowercased(x) == asciiLowercased(y);
           });
}

bool hasPrefixIgnoringASCIICase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsIgnoringASCIICase(s.substr(0, prefix.size()), prefix);
}

bool containsIgnoringASCIICase(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
        if (equalsIgnoringASCIICase(haystack.substr(i, needle.size()), needle)) return true;
    }
    return false;
}

}  // namespace dravel::platform::text
