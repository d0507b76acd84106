#include "Platform/foundation/GraphemeWalker.h"

#include "Platform/foundation/Text.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace dravel::platform::text {

namespace {

bool isPlainASCIIByte(char c) { return static_cast<unsigned char>(c) < 0x80; }

struct PooledBreakIterator {
    UBreakIterator* iterator = nullptr;
    UText text = UTEXT_INITIALIZER;
};

// Character break iterators kept per thread and lent to walkers one at a
// time, so that walkers over different texts can be alive together.
struct BreakIteratorPool {
    std::vector<PooledBreakIterator*> free;

    ~BreakIteratorPool() {
        for (PooledBreakIterator* entry : free) {
            if (entry->iterator) ubrk_close(entry->iterator);
            utext_close(&entry->text);
            delete entry;
        }
    }

    PooledBreakIterator* take() {
        PooledBreakIterator* entry = nullptr;
        if (!free.empty()) {
            entry = free.back();
            free.pop_back();
        } else {
            entry = new PooledBreakIterator;
        }
        if (!entry->iterator) {
            UErrorCode status = U_ZERO_ERROR;
            entry->iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
            if (U_FAILURE(status)) entry->iterator = nullptr;
        }
        return entry;
    }

    void give(PooledBreakIterator* entry) { free.push_back(entry); }
};

BreakIteratorPool& breakIteratorPool() {
    thread_local BreakIteratorPool pool;
    return pool;
}

}  // namespace

GraphemeWalker::~GraphemeWalker() {
    if (pooled_) breakIteratorPool().give(static_cast<PooledBreakIterator*>(pooled_));
}

void* GraphemeWalker::iterator() {
    if (pooled_) return iterator_;
    auto* entry = breakIteratorPool().take();
    pooled_ = entry;
    if (UBreakIterator* it = entry->iterator) {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&entry->text, s_.data(), static_cast<int64_t>(s_.size()), &status);
        if (U_SUCCESS(status)) ubrk_setUText(it, &entry->text, &status);
        if (U_SUCCESS(status)) iterator_ = it;
    }
    return iterator_;
}

std::size_t GraphemeWalker::nextAcross(std::size_t offset) {
    const std::size_t n = s_.size();
    if (offset >= n) return n;
    // Two ASCII bytes other than CR LF always have a boundary between them.
    if (isPlainASCIIByte(s_[offset])) {
        if (offset + 1 == n) return n;
        if (isPlainASCIIByte(s_[offset + 1]) && !(s_[offset] == '\r' && s_[offset + 1] == '\n')) return offset + 1;
    }
    auto* it = static_cast<UBreakIterator*>(iterator());
    if (!it) {
        std::size_t o = offset;
        decodeNext(s_, o);
        return o;
    }
    const int32_t result = ubrk_following(it, static_cast<int32_t>(offset));
    if (result == UBRK_DONE || static_cast<std::size_t>(result) > n) return n;
    return static_cast<std::size_t>(result);
}

std::size_t GraphemeWalker::previousAcross(std::size_t offset) {
    if (offset == 0) return 0;
    if (offset > s_.size()) offset = s_.size();
    if (isPlainASCIIByte(s_[offset - 1])) {
        if (offset == 1) return 0;
        if (isPlainASCIIByte(s_[offset - 2]) && !(s_[offset - 2] == '\r' && s_[offset - 1] == '\n')) return offset - 1;
    }
    auto* it = static_cast<UBreakIterator*>(iterator());
    if (!it) {
        std::size_t o = offset;
        decodePrevious(s_, o);
        return o;
    }
    const int32_t result = ubrk_preceding(it, static_cast<int32_t>(offset));
    if (result == UBRK_DONE || result < 0) return 0;
    return static_cast<std::size_t>(result);
}

bool GraphemeWalker::isBoundary(std::size_t offset) {
    if (offset == 0 || offset >= s_.size()) return true;
    if (isPlainASCIIByte(s_[offset - 1]) && isPlainASCIIByte(s_[offset])) return !(s_[offset - 1] == '\r' && s_[offset] == '\n');
    auto* it = static_cast<UBreakIterator*>(iterator());
    if (!it) return isGraphemeBoundary(s_, offset);
    return ubrk_isBoundary(it, static_cast<int32_t>(offset)) != 0;
}

std::size_t GraphemeWalker::advance(std::size_t offset, std::size_t count) {
    for (; count > 0 && offset < s_.size(); --count) offset = next(offset);
    return std::min(offset, s_.size());
}

std::size_t GraphemeWalker::count(std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (; from < to; ++n) from = next(from);
    return n;
}

}  // namespace dravel::platform::text
