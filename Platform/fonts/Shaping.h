#pragma once

// Internal to the fonts facility: UTF-16 conversion, HarfBuzz shaping into
// a per-thread buffer and caret positions of a shaped text. Everything here
// reuses per-thread buffers, so a measurement per keystroke allocates
// nothing once a thread has measured a text of that length.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct hb_buffer_t;

namespace dravel::platform {

class Font;

namespace shaping {

// UTF-8 to UTF-16; ill-formed sequences become U+FFFD.
void toUTF16(std::string_view utf8, std::u16string& out);
// The calling thread's scratch string for conversions.
std::u16string& scratchUTF16();

// Shapes the whole text with the font into the calling thread's buffer,
// valid until the thread shapes again.
hb_buffer_t* shape(const Font& font, std::u16string_view text);

// Sum of the advances of a shaped buffer, in points.
double width(hb_buffer_t* buffer, double unitsToPoints);

bool isRightToLeft(hb_buffer_t* buffer);

// Logical caret positions of a shaped text: `positions[i]` is the advance
// in points from the start of the text (in reading order) to the caret
// before UTF-16 unit i, for i = 0 ... size; an index inside a character
// (a surrogate pair, a combining sequence, "\r\n") gets the position of
// the character's start. A cluster of several characters (a ligature)
// shares its advance evenly among them. `stops` receives the character
// boundaries (0 and size included), rising.
void logicalCarets(hb_buffer_t* buffer, std::u16string_view text, double unitsToPoints,
                   std::vector<double>& positions, std::vector<std::size_t>* stops);

// Whether a UTF-16 unit ends a line by itself (LF, VT, FF, CR, NEL, LS, PS).
bool isLineBreakUnit(char16_t unit);
bool isWhitespaceUnit(char16_t unit);

}  // namespace shaping
}  // namespace dravel::platform
