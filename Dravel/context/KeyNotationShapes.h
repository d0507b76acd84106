#pragma once

// Keys written in the notations programs print them in rather than as one
// opaque string, told by their shape once a pattern has found a candidate
// in the redactor's normalized view: hex digits in groups, byte arrays and
// one long decimal integer. Each check answers the parts of the candidate
// that are keys, as byte ranges of it. Pure; any thread.

#include "Platform/foundation/Text.h"

#include <string_view>
#include <vector>

namespace dravel {

class KeyNotationShapes {
public:
    KeyNotationShapes() = delete;

    using Spans = std::vector<platform::text::ByteRange>;

    // Hex digits in groups parted by separators ("4a:3b:9c", "4a3b 9c0d",
    // "4a3b,9c0d"): each run of groups of one length (2, 4 or 8 digits)
    // parted by one separator (line breaks and blanks aside) that holds at
    // least 32 hex digits, a quarter of them digits, and a letter. Letters
    // that text recognition takes for digits count as those digits, a group
    // it split at a blank counts as one, and one group in eight may be one
    // it could not read.
    static Spans hexGroups(std::string_view candidate);

    // Byte values in a list ("0x4a, 0x3b", "\x4a\x3b", "%4A%3B", "[74, 59,
    // 156]", "{74, -100}"): at least 16 that look like a random key's, with
    // at least half of them distinct and one outside 0 to 127. A list in
    // brackets answers its values without the brackets.
    static Spans byteValues(std::string_view candidate);

    // One decimal integer of at least 32 digits, unbroken, in groups of
    // three parted by one separator, or broken at blanks into runs of 8
    // digits or more of differing lengths, as text recognition breaks it.
    static Spans longIntegers(std::string_view candidate);
};

}  // namespace dravel
