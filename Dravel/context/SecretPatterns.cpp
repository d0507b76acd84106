#include "Dravel/context/SecretPatterns.h"

#include "Dravel/context/CardNumberShapes.h"

namespace dravel {

namespace {

using Pattern = SensitiveTextRedactor::Pattern;
using Replacement = SensitiveTextRedactor::Replacement;
using Sees = SensitiveTextRedactor::Sees;

// One to three characters that are neither ASCII letters nor digits: what
// may part the groups of a token (blanks, punctuation, symbols, breaks, the
// blank cleaning for a prompt leaves of any of them). No separator holds a
// bracket, so that no match takes in an earlier "[redacted]".
constexpr char kShortSeparator[] = R"([^A-Za-z0-9\[\]]{1,3}+)";
constexpr char kShortSeparatorOrNone[] = R"([^A-Za-z0-9\[\]]{0,3}+)";

// Where a secret may have been broken apart, as the normalized view shows
// it: nothing, or one break between cells, or one between lines with the
// next line's number from an editor's gutter after it ("\n5 ").
constexpr char kBreak[] = R"((?:\n(?:[0-9]{1,5}[ \t])?|\t))";
constexpr char kWrap[] = R"((?:\n(?:[0-9]{1,5}[ \t])?|\t)?)";

// The characters of a literal, a break allowed between any two.
std::string wrapping(std::string_view literal) {
    std::string out;
    for (const char c : literal) {
        if (!out.empty()) out += kWrap;
        out += c;
    }
    return out;
}

// At least `count` characters of the class (or exactly `count` when
// `exactly`), each after an optional `gap`. A gap counts for nothing.
std::string wrappingRun(std::string_view characterClass, int count, bool exactly = false,
                        std::string_view gap = kWrap) {
    return "(?:" + std::string(gap) + std::string(characterClass) + "){" + std::to_string(count) +
           (exactly ? "}" : ",}");
}

// A private key's armour marker ("-----BEGIN RSA PRIVATE KEY-----", "-----END
// PGP PRIVATE KEY BLOCK-----"), in any case: its words may be broken by a
// break anywhere, each run of dashes by one break, and blanks or breaks may
// stand between its words. The type words between the first word and
// "PRIVATE" are a short run of letters, digits, blanks and breaks.
//
// The opening dashes start at the first dash of a line's run (starting at
// every dash of a long rule would take quadratic time) and go on over a
// break only when no word stands before them; the closing dashes go on over
// a break only when no word follows them. So they never take in the dashes
// of a neighbouring marker.
std::string armourMarker(std::string_view word) {
    const std::string opening = R"((?:(?<![-A-Za-z0-9])-++[\n\t](?=-)|(?<!-))-++)";
    const std::string closing = R"(-++(?:[\n\t]-++(?![ \t]*+[A-Za-z]))?)";
    const std::string gap = R"([ \t\n]*+)";
    return opening + gap + wrapping(word) + R"([A-Z0-9 \t\n]{0,40}?)" + wrapping("PRIVATE") + gap + wrapping("KEY") +
           "(?:" + gap + wrapping("BLOCK") + ")?" + gap + closing;
}

// The service tokens, broken by a break anywhere, their prefix included.
std::string wrappedServiceTokens() {
    return "(?<![A-Za-z0-9])(?:" + wrapping("sk-") + wrappingRun(R"([A-Za-z0-9_\-])", 16) + "|" + wrapping("gh") +
           kWrap + "[pousr]" + kWrap + "_" + wrappingRun("[A-Za-z0-9]", 20) + "|" + wrapping("github_pat_") +
           wrappingRun("[A-Za-z0-9_]", 20) + "|" + wrapping("xox") + kWrap + "[baprs]" + kWrap + "-" +
           wrappingRun(R"([A-Za-z0-9\-])", 10) + ")";
}

// AWS access key ids of every kind: a prefix and 16 capitals or digits,
// after any character (glued to a word too), broken by breaks or written in
// groups parted by any short separators.
std::string awsAccessKeyIds() {
    std::string prefixes;
    for (const std::string_view prefix :
         {"AKIA", "ASIA", "ABIA", "ACCA", "AGPA", "AIDA", "AIPA", "ANPA", "ANVA", "AROA", "APKA", "ASCA"}) {
        if (!prefixes.empty()) prefixes += '|';
        prefixes += wrapping(prefix);
    }
    return "(?:" + prefixes + ")" + wrappingRun("[A-Z0-9]", 16, true, kShortSeparatorOrNone);
}

// A service token's prefix with its punctuation written as any short
// separator, and the groups of letters and digits after it, parted by any
// short separators ("ghp abcdefghij klmnopqrst", "sk-abcd*efgh*ijkl*mnop").
std::string separatedServiceTokens() {
    const std::string separator = kShortSeparator;
    return "(?<![A-Za-z0-9])(?:sk|gh[pousr]|github" + separator + "pat|xox[baprs])" + separator +
           "[A-Za-z0-9]++(?:" + separator + "[A-Za-z0-9]++){0,31}+";
}

// Chains of digit groups parted by up to eight characters that are not
// digits, or by words of the letters text recognition takes for digits
// ("4111 llll llll 1111"); with such words before the first group and after
// the last.
std::string digitGroupChains() {
    const std::string letters = "[" + std::string(CardNumberShapes::kDigitLookAlikes) + "]{1,19}+";
    const std::string separator = R"([^\p{L}\p{N}\[\]]{1,3}+)";
    const std::string word = letters + R"((?![\p{L}\p{N}]))";
    const std::string leading = R"((?<![\p{L}\p{N}])(?:)" + letters + separator + "){0,4}+" + letters + "(?=[0-9])|" +
                                R"((?<![\p{L}\p{N}])(?:)" + letters + separator + "){1,4}+(?=[0-9])";
    const std::string gap = R"((?:[^0-9\[\]]{1,8}+|(?:)" + separator + word + ")++" + separator + ")";
    const std::string trailing = R"((?:[^\p{L}\p{N}\[\]]{0,3}+)" + word + "){0,4}+";
    return "(?:" + leading + R"(|(?<![0-9]))[0-9]++(?:)" + gap + "[0-9]++)*+" + trailing;
}

// Words of up to eight letters and digits parted by short separators,
// beginning with one of hex digits and of the letters text recognition
// takes for digits: the rule finds the runs of a key's bytes among them.
std::string hexGroupChains() {
    const std::string hex = R"([0-9A-Fa-f)" + std::string(CardNumberShapes::kDigitLookAlikes) +
                            R"(]{1,8}+(?![0-9A-Za-z]))";
    const std::string word = R"([0-9A-Za-z]{1,8}+(?![0-9A-Za-z]))";
    return "(?<![0-9A-Za-z])" + hex + R"((?:[^0-9A-Za-z\[\]]{1,3}+)" + word + "){3,}+";
}

// Byte values in a list: hex ones ("0x4a, 0x3b", "\x4a\x3b", "%4A%3B") or
// decimal ones in brackets ("[74, 59, 156]", "{74, -100}").
std::string byteArrays() {
    const std::string hex = R"((?:0[xX]|\\x|%)[0-9A-Fa-f]{1,2}+(?![0-9A-Za-z]))";
    const std::string decimal = R"(-?[0-9]{1,3}+(?![0-9]))";
    const std::string comma = R"((?:[ \t\n]*+[,;][ \t\n]*+|[ \t\n]++))";
    return "(?<![0-9A-Za-z])" + hex + R"((?:[^0-9A-Za-z\\%\[\]]{0,4}+)" + hex + "){15,}+|" + R"([\[{(][ \t\n]*+)" +
           decimal + "(?:" + comma + decimal + "){15,}+";
}

// The class of characters an opaque string is made of.
constexpr char kOpaque[] = R"([A-Za-z0-9_\-+/=.])";

}  // namespace

const std::vector<SensitiveTextRedactor::Pattern>& SecretPatterns::standard() {
    static const std::vector<Pattern> patterns{
        {"privateKeyBlockPattern",
         R"(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z ]*PRIVATE KEY-----|$))", Replacement::always},
        {"serviceTokenPattern",
         R"(\b(?:sk-[A-Za-z0-9_\-]{16,}|gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,})"
         R"(|xox[baprs]-[A-Za-z0-9\-]{10,}|AKIA[A-Z0-9]{16}))",
         Replacement::always, Sees::text, "_-"},
        // In shaped text, whose blanks may have been any punctuation, a run
        // is replaced only where it is a card.
        {"cardNumberPattern", R"(\b(?:\d[ \-]?){12,18}\d\b)", Replacement::always, Sees::text, "",
         Replacement::whenCardNumber},
        {"opaqueStringPattern", R"([A-Za-z0-9_\-+/=.]{24,})", Replacement::whenLettersAndDigits, Sees::text,
         "_-+/=."},
        // PEM and PGP private-key armour in any case, its markers' words
        // possibly broken over lines.
        {"armouredPrivateKeyPattern", "(?i)" + armourMarker("BEGIN") + R"([\s\S]*?(?:)" + armourMarker("END") + "|$)",
         Replacement::always, Sees::normalizedView},
        // The service tokens broken over lines or cells, after any character
        // but an ASCII letter or digit.
        {"wrappedServiceTokenPattern", wrappedServiceTokens(), Replacement::whenWrappedToken,
         Sees::normalizedView},
        {"awsAccessKeyIdPattern", awsAccessKeyIds(), Replacement::whenEvenGroups, Sees::normalizedView},
        {"separatedServiceTokenPattern", separatedServiceTokens(), Replacement::whenSeparatedToken,
         Sees::normalizedView},
        // The rule finds the card numbers among the chains of digit groups.
        {"separatedCardNumberPattern", digitGroupChains(), Replacement::whenCardNumber, Sees::normalizedView},
        // Hex digits in groups parted by short separators, as dumps of a
        // key's bytes print them, with the letters text recognition takes
        // for digits.
        {"hexKeyDumpPattern", hexGroupChains(), Replacement::whenHexKeyDump, Sees::normalizedView},
        {"byteArrayKeyPattern", byteArrays(), Replacement::whenKeyBytes, Sees::normalizedView},
        // One decimal integer of 32 digits or more: in groups of three
        // parted by one separator, or runs of 8 digits or more (one, or
        // several parted by single blanks).
        {"longIntegerKeyPattern",
         R"((?<![0-9])(?:[0-9]{1,3}+([,.' _])[0-9]{3}+(?![0-9])(?:\1[0-9]{3}+(?![0-9])){9,}+)"
         R"(|[0-9]{8,}+(?: [0-9]{8,}+)*+(?![0-9])))",
         Replacement::whenLongInteger, Sees::normalizedView},
        // Runs of base64, in either alphabet, long enough to hold a card.
        {"encodedSecretPattern", R"((?<![A-Za-z0-9+/_\-])[A-Za-z0-9+/_\-]{16,}+={0,2}+)",
         Replacement::whenEncodedSecret, Sees::normalizedView},
        // Runs of the opaque class and the runs that follow them across
        // breaks; the rule weighs their length and look.
        {"normalizedOpaqueStringPattern", std::string(kOpaque) + "++(?:" + kBreak + kOpaque + "++)*+",
         Replacement::whenOpaque, Sees::normalizedView},
    };
    return patterns;
}

}  // namespace dravel
