#include "Dravel/prompt/PromptText.h"

#include "Platform/foundation/Text.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <vector>

namespace dravel::prompt_text {

bool isAlphabeticScalar(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
bool isNumericScalar(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool isWhiteSpaceScalar(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}
unsigned generalCategoryMask(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)); }
bool isPunctuationScalar(char32_t c) { return (generalCategoryMask(c) & U_GC_P_MASK) != 0; }
bool isSymbolScalar(char32_t c) { return (generalCategoryMask(c) & U_GC_S_MASK) != 0; }
bool isUppercaseScalar(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }
bool isLowercaseScalar(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }
bool isControlScalar(char32_t c) { return (generalCategoryMask(c) & U_GC_CC_MASK) != 0; }
bool isFormatScalar(char32_t c) { return (generalCategoryMask(c) & U_GC_CF_MASK) != 0; }
bool isNewlineScalar(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isHorizontalWhitespaceScalar(char32_t c) {
    return c == 0x09 || (generalCategoryMask(c) & U_GC_ZS_MASK) != 0;
}
bool isWhitespaceOrNewlineScalar(char32_t c) { return isNewlineScalar(c) || isHorizontalWhitespaceScalar(c); }
bool isRegexSpaceScalar(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || (generalCategoryMask(c) & U_GC_Z_MASK) != 0;
}
bool isAlphanumericScalar(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return (generalCategoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

char32_t firstScalar(std::string_view s) {
    if (s.empty()) return 0;
    std::size_t offset = 0;
    return platform::text::decodeNext(s, offset);
}

char32_t lastScalar(std::string_view s) {
    if (s.empty()) return 0;
    std::size_t offset = s.size();
    return platform::text::decodePrevious(s, offset);
}

namespace {

struct IteratorEntry {
    UBreakIterator* iterator = nullptr;
    UText text = UTEXT_INITIALIZER;
};

// Break iterators kept per thread and handed to walkers one at a time, so
// that walkers over different texts can be alive together.
struct IteratorPool {
    std::vector<IteratorEntry*> free;
    ~IteratorPool() {
        for (IteratorEntry* entry : free) {
            if (entry->iterator) ubrk_close(entry->iterator);
            utext_close(&entry->text);
            delete entry;
        }
    }
    IteratorEntry* take() {
        if (!free.empty()) {
            IteratorEntry* entry = free.back();
            free.pop_back();
            return entry;
        }
        auto* entry = new IteratorEntry;
        UErrorCode status = U_ZERO_ERROR;
        entry->iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) entry->iterator = nullptr;
        return entry;
    }
    void give(IteratorEntry* entry) { free.push_back(entry); }
};

IteratorPool& pool() {
    thread_local IteratorPool instance;
    return instance;
}

bool isASCII(char c) { return static_cast<unsigned char>(c) < 0x80; }

}  // namespace

GraphemeWalker::GraphemeWalker(std::string_view s) : s_(s) {}

GraphemeWalker::~GraphemeWalker() {
    if (iterator_) pool().give(static_cast<IteratorEntry*>(iterator_));
}

void* GraphemeWalker::iterator() {
    if (!iterator_) {
        auto* entry = pool().take();
        iterator_ = entry;
        if (entry->iterator) {
            UErrorCode status = U_ZERO_ERROR;
            utext_openUTF8(&entry->text, s_.data(), static_cast<int64_t>(s_.size()), &status);
            if (U_SUCCESS(status)) ubrk_setUText(entry->iterator, &entry->text, &status);
            if (U_FAILURE(status)) {
                ubrk_close(entry->iterator);
                entry->iterator = nullptr;
            }
        }
    }
    return static_cast<IteratorEntry*>(iterator_)->iterator;
}

std::size_t GraphemeWalker::next(std::size_t offset) {
    const std::size_t n = s_.size();
    if (offset >= n) return n;
    if (isASCII(s_[offset])) {
        if (offset + 1 == n) return n;
        if (isASCII(s_[offset + 1]) && !(s_[offset] == '\r' && s_[offset + 1] == '\n')) return offset + 1;
    }
    auto* it = static_cast<UBreakIterator*>(iterator());
    if (!it) {
        std::size_t o = offset;
        platform::text::decodeNext(s_, o);
        return o;
    }
    int32_t result = ubrk_following(it, static_cast<int32_t>(offset));
    if (result == UBRK_DONE || static_cast<std::size_t>(result) > n) return n;
    return static_cast<std::size_t>(result);
}

std::size_t GraphemeWalker::previous(std::size_t offset) {
    if (offset == 0) return 0;
    if (offset > s_.size()) offset = s_.size();
    if (isASCII(s_[offset - 1])) {
        if (offset == 1) return 0;
        if (isASCII(s_[offset - 2]) && !(s_[offset - 2] == '\r' && s_[offset - 1] == '\n')) return offset - 1;
    }
    auto* it = static_cast<UBreakIterator*>(iterator());
    if (!it) {
        std::size_t o = offset;
        platform::text::decodePrevious(s_, o);
        return o;
    }
    int32_t result = ubrk_preceding(it, static_cast<int32_t>(offset));
    if (result == UBRK_DONE || result < 0) return 0;
    return static_cast<std::size_t>(result);
}

bool GraphemeWalker::isBoundary(std::size_t offset) {
    if (offset == 0 || offset >= s_.size()) return true;
    if (isASCII(s_[offset - 1]) && isASCII(s_[offset])) return !(s_[offset - 1] == '\r' && s_[offset] == '\n');
    auto* it = static_cast<UBreakIterator*>(iterator());
    if (!it) return platform::text::isGraphemeBoundary(s_, offset);
    return ubrk_isBoundary(it, static_cast<int32_t>(offset)) != 0;
}

std::size_t characterCount(std::string_view s) {
    GraphemeWalker walker(s);
    std::size_t count = 0;
    for (std::size_t at = 0; at < s.size(); at = walker.next(at)) ++count;
    return count;
}

bool hasCharacterPrefix(std::string_view s, std::string_view prefix) {
    if (!s.starts_with(prefix)) return false;
    if (prefix.empty() || prefix.size() == s.size()) return true;
    GraphemeWalker walker(s);
    return walker.isBoundary(prefix.size());
}

}  // namespace dravel::prompt_text
