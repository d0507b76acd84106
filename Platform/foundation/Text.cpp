#include "Platform/foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/stringoptions.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

namespace dravel::platform::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

inline bool isASCIIByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

// ---- A break iterator per thread and kind ---------------------------------

struct BreakIteratorCache {
    UBreakIterator* iterator = nullptr;
    UText text = UTEXT_INITIALIZER;
    std::string locale;
    bool textOpen = false;

    ~BreakIteratorCache() {
        if (iterator) ubrk_close(iterator);
        if (textOpen) utext_close(&text);
    }

    // Points the iterator at s; false when ICU cannot make one.
    UBreakIterator* attach(UBreakIteratorType type, std::string_view localeId, std::string_view s) {
        UErrorCode status = U_ZERO_ERROR;
        if (!iterator || locale != localeId) {
            if (iterator) ubrk_close(iterator);
            locale.assign(localeId);
            iterator = ubrk_open(type, locale.c_str(), nullptr, 0, &status);
            if (U_FAILURE(status)) {
                iterator = nullptr;
                return nullptr;
            }
        }
        status = U_ZERO_ERROR;
        utext_openUTF8(&text, s.data(), static_cast<int64_t>(s.size()), &status);
        if (U_FAILURE(status)) return nullptr;
        textOpen = true;
        ubrk_setUText(iterator, &text, &status);
        if (U_FAILURE(status)) return nullptr;
        return iterator;
    }
};

UBreakIterator* graphemeIterator(std::string_view s) {
    thread_local BreakIteratorCache cache;
    return cache.attach(UBRK_CHARACTER, "", s);
}

UBreakIterator* wordIterator(std::string_view s, std::string_view locale) {
    thread_local BreakIteratorCache cache;
    return cache.attach(UBRK_WORD, locale, s);
}

// True when s is ASCII without "\r\n": then every byte is one grapheme.
// (An ASCII letter followed by a combining mark is not ASCII text.)
bool isSimpleASCII(std::string_view s) {
    for (char c : s) {
        if (!isASCIIByte(c)) return false;
    }
    return true;
}

std::size_t crlfCount(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '\n' && s[i - 1] == '\r') ++n;
    }
    return n;
}

// The start of the scalar (or replacement) that covers byte `offset`, as
// forward decoding from the start of the text sees it.
std::size_t clampToScalarStart(std::string_view s, std::size_t offset) {
    if (offset >= s.size()) return s.size();
    if ((static_cast<unsigned char>(s[offset]) & 0xC0) != 0x80) return offset;
    const std::size_t limit = offset >= 3 ? offset - 3 : 0;
    for (std::size_t probe = offset; probe-- > limit;) {
        if ((static_cast<unsigned char>(s[probe]) & 0xC0) == 0x80) continue;
        // A non-continuation byte always starts a scalar or a replacement.
        std::size_t end = probe;
        decodeNext(s, end);
        return end > offset ? probe : offset;
    }
    return offset;  // a stray continuation byte decodes on its own
}

const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    return icu::Normalizer2::getNFCInstance(status);
}

const icu::Normalizer2* nfd() {
    UErrorCode status = U_ZERO_ERROR;
    return icu::Normalizer2::getNFDInstance(status);
}

std::string normalized(const icu::Normalizer2* normalizer, std::string_view s) {
    std::string out;
    if (!normalizer) return std::string(s);
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    normalizer->normalizeUTF8(0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink, nullptr, status);
    if (U_FAILURE(status)) return std::string(s);
    return out;
}

enum class CaseKind { lower, upper, title, fold };

std::string mapCase(std::string_view s, std::string_view locale, CaseKind kind) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    std::string localeId(locale);
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(s.data(), static_cast<int32_t>(s.size()));
    switch (kind) {
    case CaseKind::lower:
        icu::CaseMap::utf8ToLower(localeId.c_str(), 0, piece, sink, nullptr, status);
        break;
    case CaseKind::upper:
        icu::CaseMap::utf8ToUpper(localeId.c_str(), 0, piece, sink, nullptr, status);
        break;
    case CaseKind::title:
        icu::CaseMap::utf8ToTitle(localeId.c_str(), U_TITLECASE_WHOLE_STRING, nullptr, piece, sink, nullptr,
                                  status);
        break;
    case CaseKind::fold:
        icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece, sink, nullptr, status);
        break;
    }
    if (U_FAILURE(status)) return std::string(s);
    return out;
}

std::string capitalize(std::string_view s, std::string_view locale) {
    // Title-case each whitespace-delimited word as a whole.
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        std::size_t pos = i;
        const bool space = contains(CharacterSet::whitespacesAndNewlines, decodeNext(s, pos));
        i = pos;
        while (i < s.size()) {
            pos = i;
            if (contains(CharacterSet::whitespacesAndNewlines, decodeNext(s, pos)) != space) break;
            i = pos;
        }
        const std::string_view run = s.substr(start, i - start);
        if (space) {
            out.append(run);
        } else {
            out += mapCase(run, locale, CaseKind::title);
        }
    }
    return out;
}

// A folded copy of s plus, for each byte of the fold, the byte offset in s
// of the scalar it came from when that byte starts the scalar's fold
// (npos elsewhere); the entry at fold.size() is s.size().
struct FoldMap {
    std::string folded;
    std::vector<std::size_t> origin;
};

constexpr std::size_t kNoOrigin = std::numeric_limits<std::size_t>::max();

FoldMap foldWithMap(std::string_view s) {
    FoldMap m;
    m.folded.reserve(s.size());
    m.origin.reserve(s.size() + 1);
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t c = decodeNext(s, i);
        const std::size_t before = m.folded.size();
        if (c < 0x80) {
            m.folded.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        } else {
            UChar src[2];
            int32_t srcLen = 0;
            U16_APPEND_UNSAFE(src, srcLen, static_cast<UChar32>(c));
            UChar dst[8];
            UErrorCode status = U_ZERO_ERROR;
            const int32_t n = u_strFoldCase(dst, 8, src, srcLen, U_FOLD_CASE_DEFAULT, &status);
            if (U_FAILURE(status)) {
                appendScalar(m.folded, c);
            } else {
                for (int32_t k = 0; k < n;) {
                    UChar32 f;
                    U16_NEXT(dst, k, n, f);
                    appendScalar(m.folded, static_cast<char32_t>(f));
                }
            }
        }
        m.origin.push_back(start);
        for (std::size_t k = before + 1; k < m.folded.size(); ++k) m.origin.push_back(kNoOrigin);
    }
    m.origin.push_back(s.size());
    return m;
}

std::string foldOnly(std::string_view s) { return foldWithMap(s).folded; }

}  // namespace

// ---- Decoding -------------------------------------------------------------

char32_t decodeNext(std::string_view s, std::size_t& offset) {
    const std::size_t remaining = s.size() - offset;
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + offset);
    if (p[0] < 0x80) {
        ++offset;
        return p[0];
    }
    const int32_t len = static_cast<int32_t>(std::min<std::size_t>(remaining, 4));
    int32_t i = 0;
    UChar32 c;
    U8_NEXT_OR_FFFD(p, i, len, c);
    offset += static_cast<std::size_t>(i);
    return static_cast<char32_t>(c);
}

char32_t decodePrevious(std::string_view s, std::size_t& offset) {
    if (static_cast<unsigned char>(s[offset - 1]) < 0x80) {
        --offset;
        return static_cast<unsigned char>(s[offset]);
    }
    const std::size_t start = clampToScalarStart(s, offset - 1);
    std::size_t pos = start;
    const char32_t c = decodeNext(s, pos);
    offset = start;
    return c;
}

char32_t firstScalar(std::string_view s) {
    if (s.empty()) return 0;
    std::size_t offset = 0;
    return decodeNext(s, offset);
}

char32_t lastScalar(std::string_view s) {
    if (s.empty()) return 0;
    std::size_t offset = s.size();
    return decodePrevious(s, offset);
}

// ---- Counting -------------------------------------------------------------

bool isASCII(std::string_view s) { return isSimpleASCII(s); }

std::size_t utf16Length(char32_t scalar) { return scalar > 0xFFFF ? 2 : 1; }

std::size_t utf16Length(std::string_view s) {
    std::size_t units = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                units += 8;
                i += 8;
                continue;
            }
        }
        units += utf16Length(decodeNext(s, i));
    }
    return units;
}

std::size_t scalarCount(std::string_view s) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        decodeNext(s, i);
        ++count;
    }
    return count;
}

std::size_t graphemeCount(std::string_view s) {
    if (s.empty()) return 0;
    if (isSimpleASCII(s)) return s.size() - crlfCount(s);
    // Runs of ASCII between the other characters need no break iterator.
    GraphemeWalker walker(s);
    return walker.count(0, s.size());
}

// ---- Conversion -----------------------------------------------------------

void appendScalar(std::string& out, char32_t scalar) {
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) scalar = kReplacement;
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

std::string fromScalar(char32_t scalar) {
    std::string out;
    appendScalar(out, scalar);
    return out;
}

std::u16string toUTF16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t c = decodeNext(s, i);
        if (c > 0xFFFF) {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string fromUTF16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        if (U16_IS_LEAD(u) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) {
            appendScalar(out, static_cast<char32_t>(U16_GET_SUPPLEMENTARY(u, s[i + 1])));
            ++i;
        } else if (U16_IS_SURROGATE(u)) {
            appendScalar(out, kReplacement);  // a lone surrogate
        } else {
            appendScalar(out, u);
        }
    }
    return out;
}

std::vector<char32_t> scalars(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) out.push_back(decodeNext(s, i));
    return out;
}

// ---- Offset conversion ----------------------------------------------------

std::size_t byteOffsetForUTF16Offset(std::string_view s, std::size_t utf16Offset) {
    std::size_t units = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && units < utf16Offset) {
        if (i + 8 <= n && utf16Offset - units >= 8) {
            uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                units += 8;
                i += 8;
                continue;
            }
        }
        std::size_t next = i;
        const std::size_t w = utf16Length(decodeNext(s, next));
        if (units + w > utf16Offset) break;  // inside a surrogate pair
        units += w;
        i = next;
    }
    return i;
}

std::size_t utf16OffsetForByteOffset(std::string_view s, std::size_t byteOffset) {
    const std::size_t target = clampToScalarStart(s, byteOffset);
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < target) {
        if (i + 8 <= target) {
            uint64_t word;
            std::memcpy(&word, s.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                units += 8;
                i += 8;
                continue;
            }
        }
        units += utf16Length(decodeNext(s, i));
    }
    return units;
}

std::size_t byteOffsetForScalarOffset(std::string_view s, std::size_t scalarOffset) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < scalarOffset && i < s.size(); ++k) decodeNext(s, i);
    return i;
}

std::size_t scalarOffsetForByteOffset(std::string_view s, std::size_t byteOffset) {
    const std::size_t target = clampToScalarStart(s, byteOffset);
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < target) {
        decodeNext(s, i);
        ++count;
    }
    return count;
}

std::size_t utf16OffsetForScalarOffset(std::string_view s, std::size_t scalarOffset) {
    std::size_t units = 0;
    std::size_t i = 0;
    for (std::size_t k = 0; k < scalarOffset && i < s.size(); ++k) units += utf16Length(decodeNext(s, i));
    return units;
}

std::size_t scalarOffsetForUTF16Offset(std::string_view s, std::size_t utf16Offset) {
    std::size_t units = 0;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t next = i;
        units += utf16Length(decodeNext(s, next));
        // An offset between the halves of a pair moves back to the pair.
        if (units > utf16Offset) break;
        i = next;
        ++count;
    }
    return count;
}

std::size_t byteOffsetForGraphemeOffset(std::string_view s, std::size_t graphemeOffset) {
    if (graphemeOffset == 0 || s.empty()) return 0;
    // A character takes a byte at least: that many reach the end.
    if (graphemeOffset >= s.size()) return s.size();
    // Only the characters counted are looked at.
    GraphemeWalker walker(s);
    return walker.advance(0, graphemeOffset);
}

std::size_t graphemeOffsetForByteOffset(std::string_view s, std::size_t byteOffset) {
    byteOffset = std::min(byteOffset, s.size());
    if (byteOffset == 0) return 0;
    // Only the characters up to the offset are looked at.
    GraphemeWalker walker(s);
    std::size_t count = 0;
    for (std::size_t at = walker.next(0); at <= byteOffset; at = walker.next(at)) {
        ++count;
        if (at == s.size()) break;
    }
    return count;
}

std::size_t utf16OffsetForGraphemeOffset(std::string_view s, std::size_t graphemeOffset) {
    return utf16OffsetForByteOffset(s, byteOffsetForGraphemeOffset(s, graphemeOffset));
}

std::size_t graphemeOffsetForUTF16Offset(std::string_view s, std::size_t utf16Offset) {
    return graphemeOffsetForByteOffset(s, byteOffsetForUTF16Offset(s, utf16Offset));
}

namespace {
std::size_t clampedLocation(long v) { return v < 0 ? 0 : static_cast<std::size_t>(v); }
}  // namespace

ByteRange byteRangeForUTF16Range(std::string_view s, TextRange range) {
    const std::size_t location = clampedLocation(range.location);
    const std::size_t length = clampedLocation(range.length);
    const std::size_t begin = byteOffsetForUTF16Offset(s, location);
    const std::size_t end = (length > std::numeric_limits<std::size_t>::max() - location)
                                ? s.size()
                                : byteOffsetForUTF16Offset(s, location + length);
    return {begin, std::max(begin, end)};
}

TextRange utf16RangeForByteRange(std::string_view s, ByteRange range) {
    const std::size_t begin = utf16OffsetForByteOffset(s, range.begin);
    const std::size_t end = utf16OffsetForByteOffset(s, std::max(range.begin, range.end));
    return {static_cast<long>(begin), static_cast<long>(end - begin)};
}

// ---- Slicing --------------------------------------------------------------

std::string_view prefixUTF16(std::string_view s, std::size_t utf16Count) {
    return s.substr(0, byteOffsetForUTF16Offset(s, utf16Count));
}

std::string_view dropFirstUTF16(std::string_view s, std::size_t utf16Count) {
    return s.substr(byteOffsetForUTF16Offset(s, utf16Count));
}

std::string_view suffixUTF16(std::string_view s, std::size_t utf16Count) {
    std::size_t i = s.size();
    std::size_t units = 0;
    while (i > 0 && units < utf16Count) {
        std::size_t prev = i;
        const std::size_t w = utf16Length(decodePrevious(s, prev));
        if (units + w > utf16Count) break;  // would split a surrogate pair
        units += w;
        i = prev;
    }
    return s.substr(i);
}

std::string_view substringUTF16(std::string_view s, TextRange range) { return byteRangeForUTF16Range(s, range).of(s); }

std::string_view prefixScalars(std::string_view s, std::size_t count) {
    return s.substr(0, byteOffsetForScalarOffset(s, count));
}

std::string_view suffixScalars(std::string_view s, std::size_t count) {
    std::size_t i = s.size();
    for (std::size_t k = 0; k < count && i > 0; ++k) decodePrevious(s, i);
    return s.substr(i);
}

std::string_view prefixGraphemes(std::string_view s, std::size_t count) {
    return s.substr(0, byteOffsetForGraphemeOffset(s, count));
}

std::string_view dropFirstGraphemes(std::string_view s, std::size_t count) {
    return s.substr(byteOffsetForGraphemeOffset(s, count));
}

std::string_view suffixGraphemes(std::string_view s, std::size_t count) {
    if (count == 0 || s.empty()) return s.substr(s.size());
    // A character takes a byte at least: that many cover the text.
    if (count >= s.size()) return s;
    // Only the characters taken are looked at, from the end.
    GraphemeWalker walker(s);
    std::size_t at = s.size();
    for (; count > 0 && at > 0; --count) at = walker.previous(at);
    return s.substr(at);
}

std::string_view dropLastGraphemes(std::string_view s, std::size_t count) {
    return s.substr(0, s.size() - suffixGraphemes(s, count).size());
}

std::string_view substringGraphemes(std::string_view s, std::size_t start, std::size_t count) {
    const std::string_view rest = dropFirstGraphemes(s, start);
    return prefixGraphemes(rest, count);
}

std::vector<std::string_view> graphemes(std::string_view s) {
    std::vector<std::string_view> out;
    if (s.empty()) return out;
    // Room for a character per byte, the most there can be (up to a bound).
    out.reserve(std::min<std::size_t>(s.size(), 4096));
    GraphemeWalker walker(s);
    for (std::size_t at = 0; at < s.size();) {
        const std::size_t after = walker.next(at);
        out.push_back(s.substr(at, after - at));
        at = after;
    }
    return out;
}

std::string_view lastGrapheme(std::string_view s) { return suffixGraphemes(s, 1); }
std::string_view firstGrapheme(std::string_view s) { return prefixGraphemes(s, 1); }

bool hasGraphemePrefix(std::string_view s, std::string_view prefix) {
    if (!s.starts_with(prefix)) return false;
    if (prefix.empty() || prefix.size() == s.size()) return true;
    return GraphemeWalker(s).isBoundary(prefix.size());
}

// ---- Widening -------------------------------------------------------------

bool isGraphemeBoundary(std::string_view s, std::size_t byteOffset) {
    if (byteOffset == 0 || byteOffset >= s.size()) return byteOffset == 0 || byteOffset == s.size();
    if (clampToScalarStart(s, byteOffset) != byteOffset) return false;
    UBreakIterator* it = graphemeIterator(s);
    if (!it) return true;
    return ubrk_isBoundary(it, static_cast<int32_t>(byteOffset)) != 0;
}

std::size_t graphemeBoundaryAtOrBefore(std::string_view s, std::size_t byteOffset) {
    if (byteOffset >= s.size()) return s.size();
    // An offset inside a scalar counts from that scalar's start.
    const std::size_t start = clampToScalarStart(s, byteOffset);
    if (start == 0) return 0;
    UBreakIterator* it = graphemeIterator(s);
    if (!it) return start;
    if (ubrk_isBoundary(it, static_cast<int32_t>(start))) return start;
    const int32_t prev = ubrk_preceding(it, static_cast<int32_t>(start));
    return prev == UBRK_DONE ? 0 : static_cast<std::size_t>(prev);
}

std::size_t graphemeBoundaryAtOrAfter(std::string_view s, std::size_t byteOffset) {
    if (byteOffset >= s.size()) return s.size();
    if (byteOffset == 0) return 0;
    UBreakIterator* it = graphemeIterator(s);
    const bool scalarStart = clampToScalarStart(s, byteOffset) == byteOffset;
    if (!it) {
        if (scalarStart) return byteOffset;
        std::size_t i = clampToScalarStart(s, byteOffset);
        decodeNext(s, i);
        return i;
    }
    if (scalarStart && ubrk_isBoundary(it, static_cast<int32_t>(byteOffset))) return byteOffset;
    int32_t pos = ubrk_following(it, static_cast<int32_t>(byteOffset));
    while (pos != UBRK_DONE && static_cast<std::size_t>(pos) <= byteOffset) pos = ubrk_next(it);
    return pos == UBRK_DONE ? s.size() : static_cast<std::size_t>(pos);
}

TextRange rangeOfComposedCharacterSequences(std::string_view s, TextRange range) {
    const std::size_t total = utf16Length(s);
    std::size_t location = std::min(clampedLocation(range.location), total);
    std::size_t length = clampedLocation(range.length);
    const std::size_t endUnits = std::min(total, total - location < length ? total : location + length);
    const std::size_t startByte = byteOffsetForUTF16Offset(s, location);
    // The end rounds up: an end inside a surrogate pair includes the pair.
    std::size_t endByte = byteOffsetForUTF16Offset(s, endUnits);
    if (utf16OffsetForByteOffset(s, endByte) < endUnits && endByte < s.size()) decodeNext(s, endByte);
    const std::size_t begin = graphemeBoundaryAtOrBefore(s, startByte);
    std::size_t end;
    if (endUnits == location && utf16OffsetForByteOffset(s, startByte) == location &&
        isGraphemeBoundary(s, startByte)) {
        end = begin;  // an empty range on a boundary stays empty
    } else if (endUnits == location) {
        end = graphemeBoundaryAtOrAfter(s, startByte + 1 > s.size() ? s.size() : startByte + 1);
    } else {
        end = graphemeBoundaryAtOrAfter(s, endByte);
    }
    return utf16RangeForByteRange(s, {begin, std::max(begin, end)});
}

TextRange rangeOfComposedCharacterSequence(std::string_view s, std::size_t utf16Offset) {
    const std::size_t startByte = byteOffsetForUTF16Offset(s, utf16Offset);
    if (startByte >= s.size()) {
        const auto end = static_cast<long>(utf16Length(s));
        return {end, 0};
    }
    const std::size_t begin = graphemeBoundaryAtOrBefore(s, startByte);
    const std::size_t end = graphemeBoundaryAtOrAfter(s, startByte + 1);
    return utf16RangeForByteRange(s, {begin, end});
}

// ---- Case mapping ---------------------------------------------------------

// ASCII text maps the same in the root locale without ICU.
std::string lowercased(std::string_view s) {
    if (isSimpleASCII(s)) return asciiLowercased(s);
    return mapCase(s, "", CaseKind::lower);
}

std::string uppercased(std::string_view s) {
    if (isSimpleASCII(s)) {
        std::string out(s);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    return mapCase(s, "", CaseKind::upper);
}
std::string capitalized(std::string_view s) { return capitalize(s, ""); }
std::string lowercased(std::string_view s, std::string_view locale) { return mapCase(s, locale, CaseKind::lower); }
std::string uppercased(std::string_view s, std::string_view locale) { return mapCase(s, locale, CaseKind::upper); }
std::string capitalized(std::string_view s, std::string_view locale) { return capitalize(s, locale); }
std::string caseFolded(std::string_view s) { return mapCase(s, "", CaseKind::fold); }

// ---- Normalisation and comparison -----------------------------------------

std::string normalizedNFC(std::string_view s) { return normalized(nfc(), s); }
std::string normalizedNFD(std::string_view s) { return normalized(nfd(), s); }

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const icu::Normalizer2* n = nfc();
    if (!n) return false;
    // Two texts already in NFC are equivalent only when they are identical.
    UErrorCode status = U_ZERO_ERROR;
    const bool aNFC = n->isNormalizedUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())), status);
    const bool bNFC = n->isNormalizedUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_SUCCESS(status) && aNFC && bNFC) return false;
    const std::string na = aNFC ? std::string() : normalized(n, a);
    const std::string nb = bNFC ? std::string() : normalized(n, b);
    return std::string_view(aNFC ? a : std::string_view(na)) == std::string_view(bNFC ? b : std::string_view(nb));
}

bool caseInsensitiveEquals(std::string_view a, std::string_view b) {
    if (isSimpleASCII(a) && isSimpleASCII(b)) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
            if (x != y) return false;
        }
        return true;
    }
    return foldOnly(a) == foldOnly(b);
}

std::weak_ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, std::string_view locale) {
    struct CollatorCache {
        UCollator* collator = nullptr;
        std::string locale;
        ~CollatorCache() {
            if (collator) ucol_close(collator);
        }
    };
    thread_local CollatorCache cache;
    if (!cache.collator || cache.locale != locale) {
        if (cache.collator) ucol_close(cache.collator);
        cache.locale.assign(locale);
        UErrorCode status = U_ZERO_ERROR;
        cache.collator = ucol_open(cache.locale.c_str(), &status);
        if (U_FAILURE(status)) cache.collator = nullptr;
        if (cache.collator) ucol_setStrength(cache.collator, UCOL_SECONDARY);
    }
    int result;
    if (cache.collator) {
        UErrorCode status = U_ZERO_ERROR;
        result = ucol_strcollUTF8(cache.collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                  static_cast<int32_t>(b.size()), &status);
        if (U_FAILURE(status)) result = foldOnly(a).compare(foldOnly(b));
    } else {
        result = foldOnly(a).compare(foldOnly(b));
    }
    if (result < 0) return std::weak_ordering::less;
    if (result > 0) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

CaseInsensitiveMatch findCaseInsensitive(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return {true, {0, 0}};
    const std::string foldedNeedle = foldOnly(needle);
    const FoldMap map = foldWithMap(haystack);
    std::size_t from = 0;
    while (true) {
        const std::size_t at = map.folded.find(foldedNeedle, from);
        if (at == std::string::npos) return {};
        const std::size_t end = at + foldedNeedle.size();
        if (map.origin[at] != kNoOrigin && map.origin[end] != kNoOrigin) {
            return {true, {map.origin[at], map.origin[end]}};
        }
        from = at + 1;
    }
}

bool containsCaseInsensitive(std::string_view haystack, std::string_view needle) {
    return findCaseInsensitive(haystack, needle).found;
}

bool hasPrefixCaseInsensitive(std::string_view s, std::string_view prefix) {
    if (prefix.empty()) return true;
    const std::string folded = foldOnly(prefix);
    const FoldMap map = foldWithMap(s);
    return map.folded.starts_with(folded) && map.origin[folded.size()] != kNoOrigin;
}

bool hasSuffixCaseInsensitive(std::string_view s, std::string_view suffix) {
    if (suffix.empty()) return true;
    const std::string folded = foldOnly(suffix);
    const FoldMap map = foldWithMap(s);
    return map.folded.ends_with(folded) && map.origin[map.folded.size() - folded.size()] != kNoOrigin;
}

// ---- Words ----------------------------------------------------------------

std::vector<std::size_t> wordBoundaries(std::string_view s, std::string_view locale) {
    std::vector<std::size_t> out;
    out.push_back(0);
    if (s.empty()) return out;
    UBreakIterator* it = wordIterator(s, locale);
    if (!it) {
        out.push_back(s.size());
        return out;
    }
    ubrk_first(it);
    for (int32_t next = ubrk_next(it); next != UBRK_DONE; next = ubrk_next(it)) {
        out.push_back(static_cast<std::size_t>(next));
    }
    return out;
}

std::vector<ByteRange> wordRanges(std::string_view s, std::string_view locale) {
    std::vector<ByteRange> out;
    if (s.empty()) return out;
    UBreakIterator* it = wordIterator(s, locale);
    if (!it) return out;
    int32_t start = ubrk_first(it);
    for (int32_t next = ubrk_next(it); next != UBRK_DONE; next = ubrk_next(it)) {
        if (ubrk_getRuleStatus(it) >= UBRK_WORD_NONE_LIMIT) {
            out.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(next)});
        }
        start = next;
    }
    return out;
}

bool isWordBoundary(std::string_view s, std::size_t byteOffset, std::string_view locale) {
    if (byteOffset == 0 || byteOffset >= s.size()) return byteOffset == 0 || byteOffset == s.size();
    if (clampToScalarStart(s, byteOffset) != byteOffset) return false;
    UBreakIterator* it = wordIterator(s, locale);
    if (!it) return false;
    return ubrk_isBoundary(it, static_cast<int32_t>(byteOffset)) != 0;
}

}  // namespace dravel::platform::text
