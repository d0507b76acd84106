#pragma once

#include <cstddef>
#include <string_view>

namespace dravel::platform::text {

// Steps through the grapheme boundaries of one text by byte offsets, for
// loops that look at characters one at a time without collecting them. Runs
// of plain ASCII are stepped without ICU; the first step that needs ICU
// borrows a break iterator from a per-thread pool, so walkers may be nested
// and none allocates once the pool is warm. The text must outlive the
// walker.
class GraphemeWalker {
public:
    explicit GraphemeWalker(std::string_view s) : s_(s) {}
    ~GraphemeWalker();
    GraphemeWalker(const GraphemeWalker&) = delete;
    GraphemeWalker& operator=(const GraphemeWalker&) = delete;

    std::string_view text() const { return s_; }
    // The boundary after the character that starts at (or covers) `offset`;
    // s.size() at or past the end.
    std::size_t next(std::size_t offset) {
        if (offset + 1 < s_.size() && breaksBetweenASCII(s_[offset], s_[offset + 1])) return offset + 1;
        return nextAcross(offset);
    }
    // The boundary before `offset`; 0 at the start. Offsets past the end
    // count from the end.
    std::size_t previous(std::size_t offset) {
        if (offset >= 2 && offset <= s_.size() && breaksBetweenASCII(s_[offset - 2], s_[offset - 1]))
            return offset - 1;
        return previousAcross(offset);
    }
    // The character that starts / ends at a boundary.
    std::string_view characterAt(std::size_t offset) { return s_.substr(offset, next(offset) - offset); }
    std::string_view characterBefore(std::size_t offset) {
        const std::size_t start = previous(offset);
        return s_.substr(start, std::min(offset, s_.size()) - start);
    }
    bool isBoundary(std::size_t offset);
    // The offset `count` characters after `offset` (clamped to the end).
    std::size_t advance(std::size_t offset, std::size_t count);
    // The characters between two boundaries.
    std::size_t count(std::size_t from, std::size_t to);

private:
    // Two ASCII bytes other than CR LF always have a boundary between them.
    static bool breaksBetweenASCII(char a, char b) {
        return ((static_cast<unsigned char>(a) | static_cast<unsigned char>(b)) & 0x80) == 0 &&
               !(a == '\r' && b == '\n');
    }
    std::size_t nextAcross(std::size_t offset);
    std::size_t previousAcross(std::size_t offset);
    // The ICU break iterator set on the text; null when ICU cannot take it.
    void* iterator();
    std::string_view s_;
    void* pooled_ = nullptr;  // borrowed on the first step that needs ICU
    void* iterator_ = nullptr;
};

}  // namespace dravel::platform::text
