#pragma once

// The checks that tell a token or an opaque secret from ordinary text once a
// pattern has found a candidate: the look of random strings, tokens written
// in groups or broken over lines. (Cards and keys in other notations have
// checks of their own: CardNumberShapes, KeyNotationShapes.) The span checks
// take a candidate as the redactor's normalized view shows it (a break
// between lines as "\n", one between cells or columns as "\t") and answer
// the parts of it that are secrets, as byte ranges of the candidate. Pure;
// any thread.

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
    // A token written in groups (parted by anything but letters and digits): the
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

    // A service token's prefix, its own punctuation written as any short
    // separator (as cleaning for a prompt turns "ghp_" into "ghp "), and the
    // groups of letters and digits that follow it, parted by any short
    // separators: the prefix and the groups from the first while each is
    // as long as the first or holds a digit or a capital after a small
    // letter, when they hold as many letters and digits as the token's form
    // needs (16 after "sk", 20 after "gh?" and "github pat", 10 after "xox?").
    static Spans separatedToken(std::string_view candidate);
};

}  // namespace dravel
