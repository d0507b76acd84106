#pragma once

// Card numbers among chains of digit groups, as the redactor's normalized
// view shows them (a break between lines as "\n", one between cells as
// "\t"). A separator is anything between two groups that is not a digit of
// the run; a card's digits are 13 to 19 that pass the Luhn check, and:
//
//  - parted by short separators (one to three characters, none a letter or
//    a digit) in groups of four digits or more but the last, as cards are
//    printed: a card that stands alone (no group joined to it that way, on
//    at most two lines) needs nothing more; one among other groups (a column
//    of figures, a list) must also begin with a card issuer's digits;
//  - parted by any one separator of up to eight characters (letters, entity
//    names, words, long runs of symbols), the same between all its groups,
//    in groups of any length: it must begin with a card issuer's digits.
//
// The groups are read twice: as written, and with the letters that text
// recognition takes for digits read as those digits ("O" for 0, "l" for 1,
// "S" for 5...), where a group is a whole word of digits and such letters
// and the card must begin with a card issuer's digits. Pure; any thread.

#include "Platform/foundation/Text.h"

#include <string_view>
#include <vector>

namespace dravel {

class CardNumberShapes {
public:
    CardNumberShapes() = delete;

    using Spans = std::vector<platform::text::ByteRange>;

    // The letters text recognition takes for digits.
    static constexpr std::string_view kDigitLookAlikes = "OoDQIliZzASsGbTBgq";

    // The ASCII digits of `s` pass the Luhn check.
    static bool passesLuhn(std::string_view s);
    // The digits begin as the numbers of the major card networks do (3, 4,
    // 5, 6, 2200-2204, 2221-2720).
    static bool hasCardIssuerPrefix(std::string_view digits);
    // The digit a character reads as: itself for a digit, the digit a look-
    // alike letter is taken for, or 0 for any other character.
    static char digitReadAs(char c);

    // The card numbers of a chain, as byte ranges of it, in order.
    static Spans cardNumbers(std::string_view chain);
};

}  // namespace dravel
