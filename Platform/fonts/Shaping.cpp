#include "Platform/fonts/Shaping.h"

#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

#include "Platform/fonts/FaceData.h"
#include "Platform/fonts/Font.h"

namespace dravel::platform::shaping {

namespace {

struct BufferHolder {
    hb_buffer_t* buffer = hb_buffer_create();
    ~BufferHolder() { hb_buffer_destroy(buffer); }
};

struct CharacterBreaks {
    UBreakIterator* iterator = nullptr;
    CharacterBreaks() {
        UErrorCode status = U_ZERO_ERROR;
        iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) iterator = nullptr;
    }
    ~CharacterBreaks() {
        if (iterator) ubrk_close(iterator);
    }
};

thread_local BufferHolder tlsBuffer;
thread_local CharacterBreaks tlsCharacterBreaks;
thread_local std::u16string tlsText;
thread_local std::vector<std::uint8_t> tlsFlags;

}  // namespace

std::u16string& scratchUTF16() { return tlsText; }

void toUTF16(std::string_view utf8, std::u16string& out) {
    out.resize(utf8.size());  // UTF-16 never needs more units than UTF-8 has bytes
    if (utf8.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                         utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) length = 0;
    out.resize(static_cast<std::size_t>(std::max(0, length)));
}

hb_buffer_t* shape(const Font& font, std::u16string_view text) {
    hb_buffer_t* buffer = tlsBuffer.buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font.data().hbFont(), buffer, nullptr, 0);
    return buffer;
}

double width(hb_buffer_t* buffer, double unitsToPoints) {
    unsigned int count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    long long sum = 0;
    for (unsigned int i = 0; i < count; ++i) sum += positions[i].x_advance;
    return static_cast<double>(sum) * unitsToPoints;
}

bool isRightToLeft(hb_buffer_t* buffer) { return hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL; }

void logicalCarets(hb_buffer_t* buffer, std::u16string_view text, double unitsToPoints,
                   std::vector<double>& positions, std::vector<std::size_t>* stops) {
    const std::size_t n = text.size();
    positions.assign(n + 1, 0.0);
    // flags: bit 0 = a cluster starts here, bit 1 = a character starts here.
    std::vector<std::uint8_t>& flags = tlsFlags;
    flags.assign(n + 1, 0);

    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* glyphs = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned int i = 0; i < count; ++i) {
        const std::size_t cluster = std::min<std::size_t>(infos[i].cluster, n);
        flags[cluster] |= 1;
        positions[cluster] += glyphs[i].x_advance * unitsToPoints;  // the cluster's advance, for now
    }
    if (UBreakIterator* breaks = tlsCharacterBreaks.iterator) {
        UErrorCode status = U_ZERO_ERROR;
        ubrk_setText(breaks, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(n), &status);
        if (U_SUCCESS(status)) {
            for (int32_t b = ubrk_first(breaks); b != UBRK_DONE; b = ubrk_next(breaks)) {
                flags[static_cast<std::size_t>(b)] |= 2;
            }
        }
    }
    flags[0] |= 3;
    flags[n] |= 2;
    if (stops) {
        stops->clear();
        for (std::size_t i = 0; i <= n; ++i) {
            if (flags[i] & 2) stops->push_back(i);
        }
    }

    double x = 0;
    double caret = 0;
    std::size_t start = 0;
    while (start < n) {
        std::size_t end = start + 1;
        while (end < n && !(flags[end] & 1)) ++end;
        const double advance = positions[start];
        std::size_t characters = 0;
        for (std::size_t i = start; i < end; ++i) characters += (flags[i] & 2) ? 1 : 0;
        characters = std::max<std::size_t>(characters, 1);
        std::size_t seen = 0;
        for (std::size_t i = start; i < end; ++i) {
            if (flags[i] & 2) {
                caret = x + advance * static_cast<double>(seen) / static_cast<double>(characters);
                ++seen;
            }
            positions[i] = caret;  // inside a character: the character's start
        }
        x += advance;
        start = end;
    }
    positions[n] = x;
}

bool isLineBreakUnit(char16_t unit) {
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

bool isWhitespaceUnit(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == 0xA0 || unit == 0x3000 || isLineBreakUnit(unit) ||
           (unit >= 0x2000 && unit <= 0x200A);
}

}  // namespace dravel::platform::shaping
