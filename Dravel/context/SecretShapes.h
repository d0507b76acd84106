#pragma once

// The checks that tell a secret from ordinary text once a pattern has found
// a candidate: the check digit and issuer of card numbers, the look of
// random strings, evenly grouped tokens and hex dumps of keys. The span
// checks take a candidate as the redactor's normalized view shows it (a
// break between lines as "\n", one between cells or columns as "\t") and
// answer the parts of it that are secrets, as byte ranges of the candidate.
// Pure; any thread.

#include "Platform/foundation/Text.h"

#include <string_view>
#include <vector>

namespace dravel {

class SecretShapes {
public:
    SecretShapes() = delete;

    using Spans = std::vector<platform::text::ByteRange>;

    // An ASCII letter and an ASCII digit.
    static bool holdsLetterAndDigit(std::string_view s);
    // At least 32 characters without a digit whose case changes as often as
    // a random string's: many capitals after small letters and many pairs of
    // capitals. Words, hyphenated chains, capitalised identifiers and
    // constants do not qualify.
    static bool looksRandomWithoutDigits(std::string_view s);
    // The ASCII digits of `s` pass the Luhn check.
    static bool passesLuhn(std::string_view s);
    // The digits begin as the numbers of the major card networks do (3, 4,
    // 5, 6, 2200-2204, 2221-2720).
    static bool hasCardIssuerPrefix(std::string_view digits);

    // In a chain of digit groups parted by short runs of other characters:
    // the runs of whole groups that are card numbers. 13 to 19 digits that
    // pass the Luhn check, every group but the last of four digits or more;
    // a run that is not the whole chain, or that spreads over more than two
    // lines (one group a line, a column of figures), must also begin with a
    // card issuer's digits.
    static Spans cardNumbers(std::string_view chain);

    // A token written in groups (parted by blanks, hyphens or breaks): the
    // groups from the first while those between the first and the last are
    // of one length, the last with them when it is of that length or looks
    // random itself, when they hold at least 18 letters and digits.
    static Spans evenGroups(std::string_view candidate);

    // A token broken into pieces by breaks: the pieces up to the one after
    // which it is long enough (20 characters) and the piece before the break
    // did not fill its line (16 characters), so that the first word of the
    // next line or cell stays.
    static Spans wrappedToken(std::string_view candidate);

    // Runs of characters parted by breaks: a run of 24 characters or more
    // that holds a letter and a digit or looks random, alone or joined with
    // its neighbours across breaks where each of them has four characters
    // or more and a digit, or sixteen or more and a capital after a small
    // letter.
    static Spans opaqueRuns(std::string_view candidate);

    // Hex digits in groups parted by colons, blanks or breaks: each run of
    // groups of one length (2, 4 or 8 digits) that holds at least 32 hex
    // digits, a digit and a letter (a key's bytes, as dumps print them).
    static Spans hexKeyDumps(std::string_view candidate);
};

}  // namespace dravel
