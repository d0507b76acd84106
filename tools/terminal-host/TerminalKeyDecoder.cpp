#include "tools/terminal-host/TerminalKeyDecoder.h"

#include <array>
#include <optional>

namespace dravel::terminal {

namespace {

using platform::kEventFlagMaskAlternate;
using platform::kEventFlagMaskControl;
using platform::kEventFlagMaskShift;

constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::size_t kLongestSequence = 32;
constexpr std::string_view kPasteEnd = "\x1b[201~";

struct AsciiKey {
    std::uint16_t keyCode = kNone;
    bool shift = false;
};

// The US layout: the key of each printable ASCII character, and whether it
// needs Shift.
constexpr std::array<AsciiKey, 128> makeAsciiKeys() {
    std::array<AsciiKey, 128> keys{};
    constexpr std::array<std::uint16_t, 26> letters{0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                                    45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
    for (int i = 0; i < 26; ++i) {
        keys['a' + i] = {letters[i], false};
        keys['A' + i] = {letters[i], true};
    }
    constexpr std::array<std::uint16_t, 10> digits{29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
    constexpr std::array<char, 10> shiftedDigits{')', '!', '@', '#', '$', '%', '^', '&', '*', '('};
    for (int i = 0; i < 10; ++i) {
        keys['0' + i] = {digits[i], false};
        keys[static_cast<unsigned char>(shiftedDigits[i])] = {digits[i], true};
    }
    struct Pair {
        char plain;
        char shifted;
        std::uint16_t keyCode;
    };
    constexpr std::array<Pair, 11> symbols{{{'=', '+', 24},
                                            {'-', '_', 27},
                                            {']', '}', 30},
                                            {'[', '{', 33},
                                            {'\'', '"', 39},
                                            {';', ':', 41},
                                            {'\\', '|', 42},
                                            {',', '<', 43},
                                            {'/', '?', 44},
                                            {'.', '>', 47},
                                            {'`', '~', keycode::grave}}};
    for (const auto& s : symbols) {
        keys[static_cast<unsigned char>(s.plain)] = {s.keyCode, false};
        keys[static_cast<unsigned char>(s.shifted)] = {s.keyCode, true};
    }
    keys[' '] = {keycode::space, false};
    return keys;
}

constexpr std::array<AsciiKey, 128> kAsciiKeys = makeAsciiKeys();

KeyStroke key(std::uint16_t keyCode, platform::EventFlags flags = 0, std::string text = {}) {
    return KeyStroke{KeyStroke::Kind::key, keyCode, flags, std::move(text)};
}

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Control 4).
platform::EventFlags modifierFlags(int parameter) {
    if (parameter < 2) return 0;
    const int bits = parameter - 1;
    platform::EventFlags flags = 0;
    if (bits & 1) flags |= kEventFlagMaskShift;
    if (bits & 2) flags |= kEventFlagMaskAlternate;
    if (bits & 4) flags |= kEventFlagMaskControl;
    return flags;
}

std::optional<std::uint16_t> letterKey(char final) {
    switch (final) {
        case 'A': return keycode::upArrow;
        case 'B': return keycode::downArrow;
        case 'C': return keycode::rightArrow;
        case 'D': return keycode::leftArrow;
        case 'H': return keycode::home;
        case 'F': return keycode::end;
        default: return std::nullopt;
    }
}

std::optional<std::uint16_t> tildeKey(int number) {
    switch (number) {
        case 1:
        case 7: return keycode::home;
        case 3: return keycode::forwardDelete;
        case 4:
        case 8: return keycode::end;
        case 5: return keycode::pageUp;
        case 6: return keycode::pageDown;
        default: return std::nullopt;
    }
}

// The numbers of a CSI parameter text ("1;5"); absent ones are 0.
std::array<int, 2> parameters(std::string_view text) {
    std::array<int, 2> values{0, 0};
    std::size_t index = 0;
    for (char c : text) {
        if (c == ';') {
            if (++index >= values.size()) break;
        } else if (c >= '0' && c <= '9') {
            if (values[index] < 10000) values[index] = values[index] * 10 + (c - '0');
        }
    }
    return values;
}

std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

KeyStroke TerminalKeyDecoder::asciiStroke(char c) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
        case 0x03:
        case 0x04: return KeyStroke{KeyStroke::Kind::quit, 0, 0, {}};
        case 0x09: return key(keycode::tab, 0, "\t");
        case 0x0A:
        case 0x0D: return key(keycode::returnKey, 0, "\r");
        case 0x08:
        case 0x7F: return key(keycode::deleteKey, 0, "\x7f");
        case 0x1B: return key(keycode::escape, 0, "\x1b");
        case 0x00: return key(keycode::space, kEventFlagMaskControl, std::string(1, '\0'));
        default: break;
    }
    if (byte < 0x20) {
        // Control and a letter (0x01-0x1A) or one of \ ] ^ _ (0x1C-0x1F).
        const char base = byte <= 0x1A ? static_cast<char>('a' + byte - 1) : static_cast<char>('\\' + byte - 0x1C);
        const AsciiKey k = kAsciiKeys[static_cast<unsigned char>(base)];
        return key(k.keyCode, kEventFlagMaskControl | (k.shift ? kEventFlagMaskShift : 0), std::string(1, c));
    }
    const AsciiKey k = kAsciiKeys[byte];
    return key(k.keyCode, k.shift ? kEventFlagMaskShift : 0, std::string(1, c));
}

void TerminalKeyDecoder::feed(std::string_view bytes, std::vector<KeyStroke>& out) {
    pending_.append(bytes);
    while (!pending_.empty() && decodeOne(out)) {
    }
}

void TerminalKeyDecoder::flush(std::vector<KeyStroke>& out) {
    if (pasting_) return;  // the rest of the paste is on its way
    if (pending_ == "\x1b") out.push_back(asciiStroke('\x1b'));
    pending_.clear();
}

bool TerminalKeyDecoder::continuePaste(std::vector<KeyStroke>& out) {
    const std::size_t end = pending_.find(kPasteEnd);
    // Short of the marker, all but what may be its beginning is pasted text.
    std::size_t taken = end != std::string::npos ? end
                        : pending_.size() > kPasteEnd.size() ? pending_.size() - kPasteEnd.size() + 1
                                                             : 0;
    // A CR waits for what follows: CR LF is one line end.
    if (end == std::string::npos && taken > 0 && pending_[taken - 1] == '\r') --taken;
    for (std::size_t i = 0; i < taken; ++i) {
        const char c = pending_[i];
        if (c == '\r') {
            paste_ += '\n';
            if (i + 1 < taken && pending_[i + 1] == '\n') ++i;
        } else {
            paste_ += c;
        }
    }
    if (end == std::string::npos) {
        pending_.erase(0, taken);
        return false;
    }
    pending_.erase(0, end + kPasteEnd.size());
    pasting_ = false;
    if (!paste_.empty()) out.push_back(KeyStroke{KeyStroke::Kind::paste, 0, 0, std::move(paste_)});
    paste_.clear();
    return true;
}

bool TerminalKeyDecoder::decodeOne(std::vector<KeyStroke>& out) {
    if (pasting_) return continuePaste(out);
    const auto lead = static_cast<unsigned char>(pending_[0]);
    if (lead != 0x1B) {
        const std::size_t length = utf8Length(lead);
        if (length == 0) {  // not a lead byte: dropped
            pending_.erase(0, 1);
            return true;
        }
        if (pending_.size() < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(pending_[i]) & 0xC0) != 0x80) {
                pending_.erase(0, i);  // a broken character: dropped
                return true;
            }
        }
        if (length == 1) {
            out.push_back(asciiStroke(pending_[0]));
        } else {
            // No key of the US layout types it: key code 0 with its text, as
            // the simulated keyboard types text.
            out.push_back(key(0, 0, pending_.substr(0, length)));
        }
        pending_.erase(0, length);
        return true;
    }

    if (pending_.size() < 2) return false;
    const char second = pending_[1];
    if (second == '[' || second == 'O') {
        // CSI: parameters, intermediates, one final byte; SS3: one final byte.
        std::size_t i = 2;
        if (second == '[') {
            while (i < pending_.size() && static_cast<unsigned char>(pending_[i]) >= 0x20 &&
                   static_cast<unsigned char>(pending_[i]) <= 0x3F)
                ++i;
        }
        if (i >= pending_.size()) {
            if (pending_.size() > kLongestSequence) pending_.clear();
            return false;
        }
        const char final = pending_[i];
        const std::string_view parameterText(pending_.data() + 2, i - 2);
        const auto values = parameters(parameterText);
        if (final == 'Z' && second == '[') {
            out.push_back(key(keycode::tab, kEventFlagMaskShift, "\t"));
        } else if (auto code = letterKey(final)) {
            out.push_back(key(*code, modifierFlags(values[1])));
        } else if (final == '~' && second == '[' && values[0] == 200) {
            pasting_ = true;
            paste_.clear();
        } else if (final == '~' && second == '[') {
            if (auto tilde = tildeKey(values[0])) out.push_back(key(*tilde, modifierFlags(values[1])));
        }
        // Any other sequence (function keys, focus and mouse reports) is dropped.
        pending_.erase(0, i + 1);
        return true;
    }
    if (second == '\x1b') {
        out.push_back(asciiStroke('\x1b'));
        pending_.erase(0, 1);
        return true;
    }
    // Escape before a key: that key with Option (the terminal's Meta).
    pending_.erase(0, 1);
    const std::size_t before = out.size();
    if (!decodeOne(out)) {
        pending_.insert(0, 1, '\x1b');
        return false;
    }
    if (out.size() > before && out.back().kind == KeyStroke::Kind::key) out.back().flags |= kEventFlagMaskAlternate;
    return true;
}

}  // namespace dravel::terminal
