#include "Dravel/context/CharacterEscapes.h"

#include "Platform/foundation/Text.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace dravel {

namespace text = platform::text;

namespace {

// A symbol that stands for a named reference the table does not know.
constexpr char32_t kUnknownReference = 0xFFFC;

struct NamedReference {
    std::string_view name;
    char32_t scalar;
    bool withoutSemicolon;  // also read without its semicolon, as browsers do
};

// The references that spell digits, blanks, dashes, dots and the other
// punctuation a secret's groups may be parted by.
constexpr NamedReference kNamedReferences[] = {
    {"AMP", 0x26, true},           {"CenterDot", 0xB7, false},    {"GT", 0x3E, true},
    {"Hat", 0x5E, false},          {"LT", 0x3C, true},            {"MediumSpace", 0x205F, false},
    {"NewLine", 0x0A, false},      {"NoBreak", 0x2060, false},    {"NonBreakingSpace", 0xA0, false},
    {"QUOT", 0x22, true},          {"Tab", 0x09, false},          {"ThickSpace", 0x205F, false},
    {"ThinSpace", 0x2009, false},  {"UnderBar", 0x5F, false},     {"VerticalLine", 0x7C, false},
    {"VeryThinSpace", 0x200A, false}, {"ZeroWidthSpace", 0x200B, false}, {"amp", 0x26, true},
    {"apos", 0x27, false},         {"ast", 0x2A, false},          {"bsol", 0x5C, false},
    {"bull", 0x2022, false},       {"bullet", 0x2022, false},     {"centerdot", 0xB7, false},
    {"circ", 0x2C6, false},        {"colon", 0x3A, false},        {"comma", 0x2C, false},
    {"commat", 0x40, false},       {"dash", 0x2010, false},       {"divide", 0xF7, true},
    {"dollar", 0x24, false},       {"emsp", 0x2003, false},       {"emsp13", 0x2004, false},
    {"emsp14", 0x2005, false},     {"ensp", 0x2002, false},       {"equals", 0x3D, false},
    {"excl", 0x21, false},         {"frac12", 0xBD, true},        {"frac14", 0xBC, true},
    {"frac34", 0xBE, true},        {"grave", 0x60, false},        {"gt", 0x3E, true},
    {"hairsp", 0x200A, false},     {"hellip", 0x2026, false},     {"horbar", 0x2015, false},
    {"hyphen", 0x2010, false},     {"lcub", 0x7B, false},         {"lowbar", 0x5F, false},
    {"lpar", 0x28, false},         {"lrm", 0x200E, false},        {"lsqb", 0x5B, false},
    {"lt", 0x3C, true},            {"mdash", 0x2014, false},      {"middot", 0xB7, true},
    {"minus", 0x2212, false},      {"nbsp", 0xA0, true},          {"ndash", 0x2013, false},
    {"num", 0x23, false},          {"numsp", 0x2007, false},      {"percnt", 0x25, false},
    {"period", 0x2E, false},       {"plus", 0x2B, false},         {"puncsp", 0x2008, false},
    {"quest", 0x3F, false},        {"quot", 0x22, true},          {"rcub", 0x7D, false},
    {"rlm", 0x200F, false},        {"rpar", 0x29, false},         {"rsqb", 0x5D, false},
    {"sdot", 0x22C5, false},       {"semi", 0x3B, false},         {"shy", 0xAD, true},
    {"sol", 0x2F, false},          {"sup1", 0xB9, true},          {"sup2", 0xB2, true},
    {"sup3", 0xB3, true},          {"thinsp", 0x2009, false},     {"tilde", 0x2DC, false},
    {"times", 0xD7, true},         {"verbar", 0x7C, false},       {"vert", 0x7C, false},
    {"zwj", 0x200D, false},        {"zwnj", 0x200C, false},       {"zwsp", 0x200B, false},
    {"lowast", 0x2217, false},
};

const NamedReference* namedReference(std::string_view name) {
    static const auto sorted = [] {
        std::vector<NamedReference> table(std::begin(kNamedReferences), std::end(kNamedReferences));
        std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        return table;
    }();
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                                     [](const NamedReference& r, std::string_view n) { return r.name < n; });
    return it != sorted.end() && it->name == name ? &*it : nullptr;
}

// A character that text may hold: not a surrogate, not past U+10FFFF, and
// no control character other than a tab or a line break.
bool isTextScalar(std::uint32_t value) {
    if (value == '\t' || value == '\n' || value == '\r') return true;
    if (value < 0x20 || value == 0x7F || (value >= 0x80 && value < 0xA0)) return false;
    if (value >= 0xD800 && value <= 0xDFFF) return false;
    return value <= 0x10FFFF;
}

// Exactly `count` hex digits at `at`.
std::optional<std::uint32_t> hexDigits(std::string_view s, std::size_t at, std::size_t count) {
    if (at + count > s.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = text::asciiHexDigitValue(s[at + i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

CharacterEscapes::Read none(std::size_t offset) { return {offset, false}; }

CharacterEscapes::Read one(std::size_t start, std::size_t end, std::uint32_t value, std::vector<EscapedScalar>& out) {
    if (!isTextScalar(value)) return none(start);
    out.push_back({static_cast<char32_t>(value), start});
    return {end, true};
}

// "&#52;", "&#x34;", "&nbsp;", "&nbsp".
CharacterEscapes::Read characterReference(std::string_view s, std::size_t offset, std::vector<EscapedScalar>& out) {
    std::size_t at = offset + 1;
    if (at < s.size() && s[at] == '#') {
        ++at;
        const bool hex = at < s.size() && (s[at] == 'x' || s[at] == 'X');
        if (hex) ++at;
        const std::size_t digitsStart = at;
        std::uint64_t value = 0;
        while (at < s.size() && at - digitsStart < 12) {
            const int digit = hex ? text::asciiHexDigitValue(s[at]) : (text::isASCIIDigit(s[at]) ? s[at] - '0' : -1);
            if (digit < 0) break;
            value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
            ++at;
        }
        if (at == digitsStart || value == 0 || value > 0x10FFFF) return none(offset);
        if (at < s.size() && s[at] == ';') ++at;
        return one(offset, at, static_cast<std::uint32_t>(value), out);
    }
    const std::size_t nameStart = at;
    if (at >= s.size() || !text::isASCIILetter(s[at])) return none(offset);
    while (at < s.size() && at - nameStart < 32 && (text::isASCIILetter(s[at]) || text::isASCIIDigit(s[at]))) ++at;
    const std::string_view name = s.substr(nameStart, at - nameStart);
    if (at < s.size() && s[at] == ';') {
        const NamedReference* known = namedReference(name);
        return one(offset, at + 1, known ? known->scalar : kUnknownReference, out);
    }
    // Without a semicolon, the longest old name the text begins with.
    for (std::size_t length = name.size(); length > 0; --length) {
        const NamedReference* known = namedReference(name.substr(0, length));
        if (known && known->withoutSemicolon) return one(offset, nameStart + length, known->scalar, out);
    }
    return none(offset);
}

// One escaped byte at `at` of the run's kind ("%HH", or "\xHH" and "\ooo"):
// its value and length, or none.
struct EscapedByte {
    std::uint8_t value;
    std::size_t length;
};
std::optional<EscapedByte> escapedByte(std::string_view s, std::size_t at, char introducer) {
    if (at >= s.size() || s[at] != introducer) return std::nullopt;
    if (introducer == '%') {
        if (const auto value = hexDigits(s, at + 1, 2)) return EscapedByte{static_cast<std::uint8_t>(*value), 3};
        return std::nullopt;
    }
    if (at + 1 < s.size() && s[at + 1] == 'x') {
        if (const auto value = hexDigits(s, at + 2, 2)) return EscapedByte{static_cast<std::uint8_t>(*value), 4};
        return std::nullopt;
    }
    if (at + 3 < s.size() && s[at + 1] >= '0' && s[at + 1] <= '3') {
        std::uint32_t value = 0;
        for (std::size_t i = 1; i <= 3; ++i) {
            if (s[at + i] < '0' || s[at + i] > '7') return std::nullopt;
            value = value * 8 + static_cast<std::uint32_t>(s[at + i] - '0');
        }
        return EscapedByte{static_cast<std::uint8_t>(value), 4};
    }
    return std::nullopt;
}

// A run of escaped bytes: decoded when the whole run spells text in UTF-8,
// else kept as written (its end is still answered, so that no later byte of
// it is read again).
CharacterEscapes::Read byteRun(std::string_view s, std::size_t offset, char introducer,
                               std::vector<EscapedScalar>& out) {
    const std::size_t kept = out.size();
    bool spellsText = true;
    std::uint32_t scalar = 0;
    int pending = 0;  // continuation bytes the current character still needs
    std::uint32_t least = 0;
    std::size_t characterStart = offset;
    std::size_t at = offset;
    while (const auto byte = escapedByte(s, at, introducer)) {
        const std::uint8_t b = byte->value;
        if (spellsText) {
            if (pending == 0) {
                characterStart = at;
                if (b < 0x80) {
                    scalar = b;
                } else if ((b & 0xE0) == 0xC0) {
                    scalar = b & 0x1Fu, pending = 1, least = 0x80;
                } else if ((b & 0xF0) == 0xE0) {
                    scalar = b & 0x0Fu, pending = 2, least = 0x800;
                } else if ((b & 0xF8) == 0xF0) {
                    scalar = b & 0x07u, pending = 3, least = 0x10000;
                } else {
                    spellsText = false;
                }
            } else if ((b & 0xC0) == 0x80) {
                scalar = (scalar << 6) | (b & 0x3Fu);
                --pending;
            } else {
                spellsText = false;
            }
            if (spellsText && pending == 0) {
                const bool overlong = scalar < least;
                if (overlong || !isTextScalar(scalar)) spellsText = false;
                else out.push_back({static_cast<char32_t>(scalar), characterStart});
                least = 0;
            }
        }
        at += byte->length;
    }
    if (at == offset) return none(offset);
    if (!spellsText || pending != 0) {
        out.resize(kept);
        return {at, false};
    }
    return {at, true};
}

// "\u0034" (with a following low surrogate where it is a high one),
// "\u{34}", "\U00000034", "\n", "\r", "\t", or a run of "\x34" and "\064".
CharacterEscapes::Read backslashEscape(std::string_view s, std::size_t offset, std::vector<EscapedScalar>& out) {
    if (offset + 1 >= s.size()) return none(offset);
    switch (s[offset + 1]) {
        case 'n':
            return one(offset, offset + 2, '\n', out);
        case 'r':
            return one(offset, offset + 2, '\r', out);
        case 't':
            return one(offset, offset + 2, '\t', out);
        case 'U':
            if (const auto value = hexDigits(s, offset + 2, 8)) return one(offset, offset + 10, *value, out);
            return none(offset);
        case 'u': {
            if (offset + 2 < s.size() && s[offset + 2] == '{') {
                std::size_t at = offset + 3;
                std::uint32_t value = 0;
                while (at < s.size() && at - offset - 3 < 6 && text::asciiHexDigitValue(s[at]) >= 0)
                    value = value * 16 + static_cast<std::uint32_t>(text::asciiHexDigitValue(s[at++]));
                if (at == offset + 3 || at >= s.size() || s[at] != '}') return none(offset);
                return one(offset, at + 1, value, out);
            }
            const auto unit = hexDigits(s, offset + 2, 4);
            if (!unit) return none(offset);
            if (*unit >= 0xD800 && *unit <= 0xDBFF && offset + 7 < s.size() && s[offset + 6] == '\\' &&
                s[offset + 7] == 'u') {
                const auto low = hexDigits(s, offset + 8, 4);
                if (low && *low >= 0xDC00 && *low <= 0xDFFF)
                    return one(offset, offset + 12, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00), out);
            }
            return one(offset, offset + 6, *unit, out);
        }
        default:
            return byteRun(s, offset, '\\', out);
    }
}

}  // namespace

CharacterEscapes::Read CharacterEscapes::read(std::string_view text, std::size_t offset,
                                              std::vector<EscapedScalar>& out) {
    if (offset >= text.size()) return none(offset);
    switch (text[offset]) {
        case '&':
            return characterReference(text, offset, out);
        case '%':
            return byteRun(text, offset, '%', out);
        case '\\':
            return backslashEscape(text, offset, out);
        default:
            return none(offset);
    }
}

}  // namespace dravel
