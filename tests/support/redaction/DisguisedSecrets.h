#pragma once

// Secrets written by another spelling than the plain patterns know, by
// class, and ordinary texts that look a little like them, for the tests of
// the redactor and of every path outside text takes to a model and a log.

#include <optional>
#include <string>
#include <vector>

namespace dravel::testing {

// How a secret is disguised.
enum class Disguise {
    separators,       // digit groups parted by letters, entity names or long separators
    grouping,         // digit groups other than in fours
    tokenSeparators,  // a token's punctuation made blanks, its groups split
    lookAlike,        // a look-alike letter in a token
    keyNotation,      // a key as bytes, hex groups or one long integer
    encoding,         // a card in base64, percent-encoded, as references or escapes
    recognition,      // letters text recognition takes for digits
};

struct DisguisedSecret {
    Disguise disguise;
    std::string what;      // its form
    std::string written;   // as it is written
    std::string redacted;  // as the redactor answers it alone
    // Pieces of it, as written or as cleaning for a prompt leaves them
    // (punctuation made blanks), none of which may reach a model or a log.
    std::vector<std::string> fragments;
    // What a screen shows where text recognition reads `written` (a card
    // whose ones it reads as small Ls); absent: `written` itself.
    std::optional<std::string> onScreen = std::nullopt;
};

inline const std::vector<DisguisedSecret>& secretsByAnotherSpelling() {
    static const std::vector<DisguisedSecret> secrets{
        // Digit groups parted by letters of any category.
        {Disguise::separators, "card, letters between its groups", "4111x1111x1111x1111", "[redacted]",
         {"4111", "1111", "4111x1111", "1111x1111", "1111 1111"}},
        {Disguise::separators, "card, katakana prolonged sound marks",
         "4111\u30FC1111\u30FC1111\u30FC1111", "[redacted]", {"4111", "1111", "1111\u30FC1111", "1111 1111"}},
        {Disguise::separators, "card, modifier letter macrons", "4111\u02C91111\u02C91111\u02C91111", "[redacted]",
         {"4111", "1111", "1111\u02C91111", "1111 1111"}},
        {Disguise::separators, "card, ideographs", "4111\u4E001111\u4E001111\u4E001111", "[redacted]",
         {"4111", "1111", "1111\u4E001111", "1111 1111"}},
        {Disguise::separators, "card, Cyrillic letters", "4111\u04361111\u04361111\u04361111", "[redacted]",
         {"4111", "1111", "1111\u04361111", "1111 1111"}},
        // By entity names.
        {Disguise::separators, "card, &nbsp; between its groups", "4111&nbsp;1111&nbsp;1111&nbsp;1111", "[redacted]",
         {"4111", "1111", "1111&nbsp;", "nbsp 1111", "1111 1111"}},
        {Disguise::separators, "card, &middot without semicolons",
         "4111&middot1111&middot1111&middot1111", "[redacted]",
         {"4111", "1111", "1111&middot", "middot1111", "1111 1111"}},
        {Disguise::separators, "card, entity names no table knows", "4111&sep;1111&sep;1111&sep;1111", "[redacted]",
         {"4111", "1111", "1111&sep;", "sep 1111", "1111 1111"}},
        {Disguise::separators, "card, &nbsp; encoded twice",
         "4111&amp;nbsp;1111&amp;nbsp;1111&amp;nbsp;1111", "[redacted]",
         {"4111", "1111", "amp;nbsp;1111", "nbsp 1111", "1111 1111"}},
        {Disguise::separators, "card, numeric references between its groups",
         "4111&#8209;1111&#8209;1111&#8209;1111", "[redacted]",
         {"4111", "1111", "#8209;1111", "8209 1111", "1111 1111"}},
        // By separators longer than three characters.
        {Disguise::separators, "card, spaced double hyphens", "4111 -- 1111 -- 1111 -- 1111", "[redacted]",
         {"4111", "1111", "1111 -- 1111", "1111 1111"}},
        {Disguise::separators, "card, four full stops", "4111....1111....1111....1111", "[redacted]",
         {"4111", "1111", "1111....1111", "1111 1111"}},
        {Disguise::separators, "card, a word between its groups", "4111 then 1111 then 1111 then 1111", "[redacted]",
         {"4111", "1111", "1111 then 1111"}},
        {Disguise::separators, "card, eight-character separators",
         "4111 ~~~~~~ 1111 ~~~~~~ 1111 ~~~~~~ 1111", "[redacted]", {"4111", "1111", "~~~~~~ 1111", "1111 1111"}},
        // Grouped other than in fours.
        {Disguise::grouping, "card, groups of three", "411.111.111.111.1111", "[redacted]",
         {"411", "111 111", "111.111"}},
        {Disguise::grouping, "card, pairs parted by underscores", "41_11_11_11_11_11_11_11", "[redacted]",
         {"41 11", "11_11", "11_11_11", "11 11 11"}},
        {Disguise::grouping, "card, single digits parted by two blanks",
         "4  1  1  1  1  1  1  1  1  1  1  1  1  1  1  1", "[redacted]", {"1 1 1 1", "1  1  1"}},
        {Disguise::grouping, "American Express in threes", "378.282.246.310.005", "[redacted]",
         {"378", "282", "246", "310", "378.282", "378 282", "246.310", "246 310"}},
        // Tokens whose punctuation cleaning made blanks, in split groups.
        {Disguise::tokenSeparators, "token as cleaning leaves it", "ghp abcdefghij klmnopqrst", "[redacted]",
         {"abcdefghij", "klmnopqrst"}},
        {Disguise::tokenSeparators, "token, groups parted by a middle dot",
         "ghp_abcdefghij\u00B7klmnopqrst", "[redacted]", {"abcdefghij", "klmnopqrst"}},
        {Disguise::tokenSeparators, "token, groups parted by bullets",
         "sk-abcd\u2022efgh\u2022ijkl\u2022mnop", "[redacted]",
         {"abcd", "efgh", "ijkl", "mnop", "abcd\u2022efgh", "abcd efgh", "ijkl mnop"}},
        {Disguise::tokenSeparators, "Slack token, full stops", "xoxb.abcde.fghij", "[redacted]",
         {"abcde", "fghij", "abcde.fghij", "abcde fghij"}},
        {Disguise::tokenSeparators, "fine-grained token, blanks for underscores",
         "github pat abcdefghij klmnopqrst", "[redacted]", {"abcdefghij", "klmnopqrst"}},
        {Disguise::tokenSeparators, "token in uneven groups", "ghp_a1B2c 3D4e5F6g7 H8i9J0k1L", "[redacted]",
         {"a1B2c", "3D4e5F6g7", "H8i9J0"}},
        // One look-alike letter in a token.
        {Disguise::lookAlike, "token, a Cyrillic zhe in it", "ghp_abcdefghijklmnopqrstu\u0436vwxyz0123", "[redacted]",
         {"vwxyz0123", "abcdefghij"}},
        {Disguise::lookAlike, "token, a Greek lambda in it", "sk-abcdefghijklmnopqr\u03BBstuvw", "[redacted]",
         {"stuvw", "abcdefgh"}},
        {Disguise::lookAlike, "token, small capitals in it",
         "ghp_abcdefghijklmnopqrs\u1D1B\u1D1C\u1D20wxyz", "[redacted]", {"wxyz", "abcdefgh"}},
        {Disguise::lookAlike, "token, a Cyrillic a in it", "ghp_abcdefghijklmnopqrstu\u0430vwxyz", "[redacted]",
         {"vwxyz", "abcdefgh"}},
        {Disguise::lookAlike, "opaque string, a look-alike in it", "aGVsbG8gd29ybGQ9PQ0123abc\u0436defgh", "[redacted]",
         {"defgh", "aGVsbG8"}},
        {Disguise::lookAlike, "opaque string, a look-alike first", "\u0436aGVsbG8gd29ybGQ9PQ0123abc", "[redacted]",
         {"aGVsbG8"}},
        {Disguise::lookAlike, "AWS key id, a letter without an ASCII skeleton",
         "AKIAIOSFOD\u0436N7EXAMPLE", "[redacted]", {"IOSFOD", "EXAMPLE"}},
        {Disguise::lookAlike, "AWS key id in dotted groups", "AKIA.IOSF.ODNN.7EXA.MPLE", "[redacted]",
         {"IOSF", "ODNN", "7EXA", "IOSF.ODNN", "IOSF ODNN", "7EXA.MPLE", "7EXA MPLE"}},
        // Keys in other notations.
        {Disguise::keyNotation, "key as a C byte array",
         "{0x4a, 0x3b, 0x9c, 0x0d, 0x1e, 0x2f, 0x5a, 0x6b, 0x7c, 0x8d, 0x9e, 0xaf, 0xb0, 0xc1, 0xd2, 0xe3}",
         "{[redacted]}", {"0x9c", "0xd2", "0x9c, 0x0d", "0x9c 0x0d"}},
        {Disguise::keyNotation, "key as a list of bytes",
         "[74, 59, 156, 13, 30, 47, 90, 107, 124, 141, 158, 175, 176, 193, 210, 227]", "[[redacted]]",
         {"156", "193", "156, 13", "156 13 30"}},
        {Disguise::keyNotation, "key as signed bytes",
         "{74, 59, -100, 13, 30, 47, 90, 107, 124, -115, -98, -81, -80, -63, -46, -29}", "{[redacted]}",
         {"100", "115", "-100, 13", "100 13 30"}},
        {Disguise::keyNotation, "key as byte escapes",
         "\\x4a\\x3b\\x9c\\x0d\\x1e\\x2f\\x5a\\x6b\\x7c\\x8d\\x9e\\xaf\\xb0\\xc1\\xd2\\xe3", "[redacted]",
         {"x9c", "xd2", "x9c\\x0d", "x9c x0d"}},
        {Disguise::keyNotation, "key as percent-encoded bytes",
         "%4A%3B%9C%0D%1E%2F%5A%6B%7C%8D%9E%AF%B0%C1%D2%E3", "[redacted]", {"9C", "D2", "%9C%0D", "9C 0D 1E"}},
        {Disguise::keyNotation, "key in hex groups parted by commas",
         "4a3b,9c0d,1e2f,5a6b,7c8d,9eaf,b0c1,d2e3", "[redacted]", {"9c0d", "b0c1", "9c0d,1e2f", "9c0d 1e2f"}},
        {Disguise::keyNotation, "key in hex pairs parted by semicolons",
         "4a; 3b; 9c; 0d; 1e; 2f; 5a; 6b; 7c; 8d; 9e; af; b0; c1; d2; e3", "[redacted]",
         {"9c 0d", "9c; 0d", "d2 e3", "d2; e3", "9c 0d 1e"}},
        {Disguise::keyNotation, "key as one long integer",
         "115792089237316195423570985008687907853269984665640564039457584007913129639935", "[redacted]",
         {"1157920892", "9639935"}},
        {Disguise::keyNotation, "key as a long integer in groups of three",
         "115,792,089,237,316,195,423,570,985,008,687,907,853", "[redacted]", {"792", "316 195", "316,195"}},
        // Encodings of a card.
        {Disguise::encoding, "American Express in base64", "Mzc4MjgyMjQ2MzEwMDA1", "[redacted]", {"Mzc4MjgyMjQ2"}},
        {Disguise::encoding, "short card in base64", "NDIyMjIyMjIyMjIyMg==", "[redacted]", {"NDIyMjIy"}},
        {Disguise::encoding, "card, percent-encoded blanks", "4111%201111%201111%201111", "[redacted]",
         {"4111", "1111", "1111%201111", "201111"}},
        {Disguise::encoding, "card percent-encoded character by character",
         "%34%31%31%31%20%31%31%31%31%20%31%31%31%31%20%31%31%31%31", "[redacted]", {"31 31 31", "%31%31"}},
        {Disguise::encoding, "card as decimal character references",
         "&#52;&#49;&#49;&#49;&#32;&#49;&#49;&#49;&#49;&#32;&#49;&#49;&#49;&#49;&#32;&#49;&#49;&#49;&#49;",
         "[redacted]", {"49 49", "#49", "&#49;&#49;", "49 49 49"}},
        {Disguise::encoding, "card as hex character references",
         "&#x34;&#x31;&#x31;&#x31;&#x20;&#x31;&#x31;&#x31;&#x31;&#x20;&#x31;&#x31;&#x31;&#x31;&#x20;"
         "&#x31;&#x31;&#x31;&#x31;",
         "[redacted]", {"x31", "x34", "&#x31;&#x31;", "x31 x31"}},
        {Disguise::encoding, "card in JSON escapes",
         "\\u0034\\u0031\\u0031\\u0031\\u0020\\u0031\\u0031\\u0031\\u0031\\u0020\\u0031\\u0031\\u0031\\u0031"
         "\\u0020\\u0031\\u0031\\u0031\\u0031",
         "[redacted]", {"u0031", "u0034", "u0031 u0031", "\\u0031\\u0031"}},
        {Disguise::encoding, "card, escaped blanks", "4111\\u00201111\\u00201111\\u00201111", "[redacted]",
         {"4111", "1111", "u00201111", "1111 u0020"}},
        {Disguise::encoding, "card in byte escapes",
         "\\x34\\x31\\x31\\x31\\x20\\x31\\x31\\x31\\x31\\x20\\x31\\x31\\x31\\x31\\x20"
         "\\x31\\x31\\x31\\x31",
         "[redacted]", {"x31", "x34", "x31 x31", "\\x31\\x31"}},
        // Letters that text recognition takes for digits.
        {Disguise::recognition, "card read with small Ls for ones", "4lll llll llll llll", "[redacted]",
         {"4lll", "llll", "4lll llll", "llll llll", "1111 1111"}, "4111 1111 1111 1111"},
        {Disguise::recognition, "card read with Os for noughts", "5500 OOOO OOOO 0004", "[redacted]",
         {"5500", "OOOO", "0004", "OOOO OOOO", "5500 OOOO", "0000 0004"}, "5500 0000 0000 0004"},
        {Disguise::recognition, "card read with I and l for ones", "4I11 l111 1111 11l1", "[redacted]",
         {"4I11", "l111", "11l1", "4I11 l111", "1111 11l1", "1111 1111"}, "4111 1111 1111 1111"},
        {Disguise::recognition, "card read with an S for a five", "S5OO 0000 0000 0004", "[redacted]",
         {"S5OO", "0004", "S5OO 0000", "0000 0004"}, "5500 0000 0000 0004"},
        {Disguise::recognition, "key's hex pairs read with Os for noughts",
         "4a 3b 9c Od 1e 2f 5a 6b 7c 8d 9e af bO c1 d2 e3", "[redacted]",
         {"9c Od", "bO c1", "9c Od 1e", "9c 0d 1e", "b0 c1 d2"}, "4a 3b 9c 0d 1e 2f 5a 6b 7c 8d 9e af b0 c1 d2 e3"},
        {Disguise::recognition, "key's hex pairs, one recognition could not read",
         "4a 3b 9c 0d 1e 2f 5a 6b 7c 8d Ye af b0 c1 d2 e3", "[redacted]", {"9c 0d 1e", "b0 c1 d2"}},
        {Disguise::recognition, "long integer key broken at blanks",
         "1157920892373161954235 70985008687 90785326998466564056403945", "[redacted]",
         {"1157920892", "70985008687", "9078532699"},
         "115792089237316195423570985008687907853269984665640564039457584007913129639935"},
    };
    return secrets;
}

// Ordinary texts that stay as they are: numbers that are no card (or fail
// its check), words with accents, identifiers that look like base64.
inline const std::vector<std::string>& ordinaryTexts() {
    static const std::vector<std::string> texts{
        "The second edition, ISBN 978\u20133\u201316\u2013148419\u20133, and the first, ISBN 978.3.16.148410.0.",
        "Dates: 2024-05-01, 30.01.2024 - 01.08.2024, 12/31/2024 and 2024/05/01 2024/05/02.",
        "Call +49 30 1234567 / Fax +49 30 1234568, or (555) 123-4567 and 555.765.4321.",
        "Version 10.15.7 (build 19H2) replaces 1.2.3-beta.4, kernel 6.8.0-41-generic and 5.15.0.1051.47.",
        "Order 4000.5000.6000.7000 and ticket 5500/0000/0000/0005 are open.",
        "Tracking 1Z999AA10123456784 and parcel 7489 1234 5678 arrive Monday.",
        "Cr\u00E8me br\u00FBl\u00E9e, na\u00EFve caf\u00E9, \u00C6r\u00F8sk\u00F8bing, Dvo\u0159\u00E1k and "
        "Stra\u00DFe.",
        "Identifiers: ThisIsALongIdentifierName, XMLHttpRequestUploadEvent, getElementsByClassName, "
        "SGVsbG8gd29ybGQh.",
        "Prices 1.234,56 \u20AC and 10\u00A0000 m; 12.5% of 3,000 at 50% off.",
        "Rooms 4012, 4013 and 4014 on floors 3, 4 and 5; see page 112 of 356.",
        "IDs 1234567890 2345678901 3456789012 4567890123, and a bad deed, a faded bed, as I do, so be it.",
    };
    return texts;
}

}  // namespace dravel::testing
