#pragma once

// The text as the secret patterns see it: invisible characters (zero-width
// spaces and joiners, soft hyphens, bidirectional controls, byte-order
// marks) are left out, look-alike spaces become a blank, look-alike dashes a
// hyphen-minus, line and paragraph separators a line feed, full-width ASCII
// and the Cyrillic and Greek letters that look like Latin ones their ASCII
// forms. Every other character stays as it is.
//
// A range found in the view maps back onto the original text, so that a
// secret written with hidden or look-alike characters is replaced where it
// stands in the original. Pure; any thread.

#include "Platform/foundation/Text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class RedactionView {
public:
    explicit RedactionView(std::string_view original);

    const std::string& text() const { return text_; }
    // The original bytes behind a byte range of the view: from the start of
    // the character behind its first byte to the start of the character
    // behind the byte after it (so hidden characters right after the range
    // go with it).
    platform::text::ByteRange originalRange(platform::text::ByteRange viewRange) const;

    // The view's form of one character: 0 when it is left out.
    static char32_t seenAs(char32_t scalar);

private:
    std::string text_;
    std::vector<std::uint32_t> originalStart_;  // per byte of text_, and one past the end
};

}  // namespace dravel
