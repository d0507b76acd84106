#include "Dravel/session/SuggestionTextSupport.h"

#include "Platform/foundation/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>

namespace dravel::suggestion_text {

namespace text = platform::text;

bool isWhitespaceScalar(char32_t scalar) {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

bool isAlphabeticScalar(char32_t scalar) {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC);
}

bool isNumericScalar(char32_t scalar) {
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

char32_t firstScalar(std::string_view s) {
    if (s.empty()) return 0;
    std::size_t offset = 0;
    return text::decodeNext(s, offset);
}

bool isWhitespaceCharacter(std::string_view character) {
    return !character.empty() && isWhitespaceScalar(firstScalar(character));
}

bool isLetterOrNumberCharacter(std::string_view character) {
    if (character.empty()) return false;
    const char32_t c = firstScalar(character);
    return isAlphabeticScalar(c) || isNumericScalar(c);
}

namespace {

struct CursorState {
    UText text = UTEXT_INITIALIZER;
    icu::BreakIterator* iterator = nullptr;
    bool valid = false;
};

icu::BreakIterator* threadCharacterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

}  // namespace

GraphemeCursor::GraphemeCursor(std::string_view s) : text_(s) {
    auto* state = new CursorState;
    state_ = state;
    // A cursor may be nested inside another on the same thread; each keeps
    // its own clone so positions do not interfere.
    icu::BreakIterator* shared = threadCharacterIterator();
    if (!shared) return;
    state->iterator = shared->clone();
    if (!state->iterator) return;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&state->text, s.data(), static_cast<int64_t>(s.size()), &status);
    if (U_FAILURE(status)) return;
    state->iterator->setText(&state->text, status);
    state->valid = U_SUCCESS(status);
}

GraphemeCursor::~GraphemeCursor() {
    auto* state = static_cast<CursorState*>(state_);
    delete state->iterator;
    utext_close(&state->text);
    delete state;
}

std::size_t GraphemeCursor::next(std::size_t offset) {
    if (offset >= text_.size()) return text_.size();
    auto* state = static_cast<CursorState*>(state_);
    if (!state->valid) {
        // Scalar steps when ICU is unavailable.
        std::size_t o = offset;
        text::decodeNext(text_, o);
        return o;
    }
    const int32_t n = state->iterator->following(static_cast<int32_t>(offset));
    return n == icu::BreakIterator::DONE ? text_.size() : static_cast<std::size_t>(n);
}

std::size_t GraphemeCursor::previous(std::size_t offset) {
    if (offset == 0) return 0;
    if (offset > text_.size()) offset = text_.size();
    auto* state = static_cast<CursorState*>(state_);
    if (!state->valid) {
        std::size_t o = offset;
        text::decodePrevious(text_, o);
        return o;
    }
    const int32_t p = state->iterator->preceding(static_cast<int32_t>(offset));
    return p == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(p);
}

std::size_t GraphemeCursor::advance(std::size_t offset, std::size_t n) {
    while (n > 0 && offset < text_.size()) {
        offset = next(offset);
        --n;
    }
    return offset;
}

std::size_t GraphemeCursor::count(std::size_t from, std::size_t to) {
    std::size_t n = 0;
    while (from < to) {
        from = next(from);
        ++n;
    }
    return n;
}

SpacedText::SpacedText(std::string_view s) : view_(s) {
    static constexpr std::string_view noBreakSpace = "\xC2\xA0";
    std::size_t at = s.find(noBreakSpace);
    if (at == std::string_view::npos) return;
    std::string out;
    out.reserve(s.size());
    std::size_t from = 0;
    while (at != std::string_view::npos) {
        out.append(s.substr(from, at - from));
        out.push_back(' ');
        from = at + noBreakSpace.size();
        at = s.find(noBreakSpace, from);
    }
    out.append(s.substr(from));
    storage_ = std::move(out);
    view_ = *storage_;
}

bool textsEqual(std::string_view a, std::string_view b) { return text::canonicallyEquivalent(a, b); }

namespace {

bool isNFC(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) return true;
    const bool result = nfc->isNormalizedUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), status);
    return U_FAILURE(status) || result;
}

}  // namespace

bool hasTextPrefix(std::string_view s, std::string_view prefix, std::size_t* matchedBytes) {
    if (prefix.empty()) {
        if (matchedBytes) *matchedBytes = 0;
        return true;
    }
    if (s.starts_with(prefix)) {
        if (!text::isGraphemeBoundary(s, prefix.size())) return false;
        if (matchedBytes) *matchedBytes = prefix.size();
        return true;
    }
    // The texts differ in bytes; they may still agree under canonical
    // equivalence when one of them is not in composed form.
    const bool sNFC = isNFC(s);
    const bool pNFC = isNFC(prefix);
    if (sNFC && pNFC) return false;
    const std::string ns = text::normalizedNFC(s);
    const std::string np = text::normalizedNFC(prefix);
    if (!std::string_view(ns).starts_with(np) || !text::isGraphemeBoundary(ns, np.size())) return false;
    if (matchedBytes) {
        // Map the matched characters back onto the original text.
        const std::size_t characters = text::graphemeCount(std::string_view(ns).substr(0, np.size()));
        *matchedBytes = text::byteOffsetForGraphemeOffset(s, characters);
    }
    return true;
}

}  // namespace dravel::suggestion_text
