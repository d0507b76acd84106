#include "Dravel/context/RedactionView.h"

#include <algorithm>
#include <array>
#include <utility>

namespace dravel {

namespace text = platform::text;

namespace {

bool isInvisible(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
           c == 0xFFA0 || (c >= 0xE0000 && c <= 0xE0FFF);
}

bool isLookAlikeSpace(char32_t c) {
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isLookAlikeDash(char32_t c) {
    return (c >= 0x2010 && c <= 0x2015) || c == 0x2043 || c == 0x2212 || c == 0x2796 || c == 0xFE58 ||
           c == 0xFE63 || c == 0xFF0D;
}

// Cyrillic and Greek letters drawn like Latin ones.
constexpr std::array<std::pair<char32_t, char>, 44> kLookAlikeLetters{{
    {0x0391, 'A'}, {0x0392, 'B'}, {0x0395, 'E'}, {0x0396, 'Z'}, {0x0397, 'H'}, {0x0399, 'I'}, {0x039A, 'K'},
    {0x039C, 'M'}, {0x039D, 'N'}, {0x039F, 'O'}, {0x03A1, 'P'}, {0x03A4, 'T'}, {0x03A5, 'Y'}, {0x03A7, 'X'},
    {0x03BF, 'o'}, {0x0405, 'S'}, {0x0406, 'I'}, {0x0408, 'J'}, {0x0410, 'A'}, {0x0412, 'B'}, {0x0415, 'E'},
    {0x041A, 'K'}, {0x041C, 'M'}, {0x041D, 'H'}, {0x041E, 'O'}, {0x0420, 'P'}, {0x0421, 'C'}, {0x0422, 'T'},
    {0x0425, 'X'}, {0x0430, 'a'}, {0x0435, 'e'}, {0x043E, 'o'}, {0x0440, 'p'}, {0x0441, 'c'}, {0x0443, 'y'},
    {0x0445, 'x'}, {0x0455, 's'}, {0x0456, 'i'}, {0x0458, 'j'}, {0x04BB, 'h'}, {0x0501, 'd'}, {0x051B, 'q'},
    {0x051D, 'w'}, {0x04CF, 'l'},
}};

}  // namespace

char32_t RedactionView::seenAs(char32_t c) {
    if (c < 0x80) return c;
    if (isInvisible(c)) return 0;
    if (isLookAlikeSpace(c)) return U' ';
    if (isLookAlikeDash(c)) return U'-';
    if (c == 0x0085 || c == 0x2028 || c == 0x2029) return U'\n';
    if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;  // full-width ASCII
    for (const auto& [from, to] : kLookAlikeLetters)
        if (from == c) return static_cast<char32_t>(to);
    return c;
}

RedactionView::RedactionView(std::string_view original) {
    text_.reserve(original.size());
    originalStart_.reserve(original.size() + 1);
    std::size_t offset = 0;
    while (offset < original.size()) {
        const std::size_t start = offset;
        const auto byte = static_cast<unsigned char>(original[offset]);
        if (byte < 0x80) {
            ++offset;
            text_.push_back(static_cast<char>(byte));
            originalStart_.push_back(static_cast<std::uint32_t>(start));
            continue;
        }
        const char32_t seen = seenAs(text::decodeNext(original, offset));
        if (seen == 0) continue;
        const std::size_t before = text_.size();
        text::appendScalar(text_, seen);
        originalStart_.insert(originalStart_.end(), text_.size() - before, static_cast<std::uint32_t>(start));
    }
    originalStart_.push_back(static_cast<std::uint32_t>(original.size()));
}

text::ByteRange RedactionView::originalRange(text::ByteRange viewRange) const {
    const std::size_t last = originalStart_.size() - 1;
    return {originalStart_[std::min(viewRange.begin, last)], originalStart_[std::min(viewRange.end, last)]};
}

}  // namespace dravel
