#include "Dravel/writing/macros/RandomMacroEvaluator.h"

#include "Dravel/writing/macros/MacroQuerySyntax.h"
#include "Platform/foundation/SecureRandom.h"
#include "Platform/foundation/Text.h"
#include "Platform/foundation/Uuid.h"

#include <algorithm>
#include <array>
#include <vector>

namespace dravel {

namespace text = platform::text;

namespace {

constexpr std::string_view kAlphabet = "0123456789abcdefghjkmnpqrstvwxyz";

bool isAnyOf(std::string_view s, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), s) != words.end();
}

}  // namespace

RandomMacroEvaluator RandomMacroEvaluator::system() {
    return RandomMacroEvaluator(
        [](std::int64_t lowest, std::int64_t highest) {
            return platform::secureRandomInteger(lowest, highest).value_or(lowest);
        },
        [] { return platform::Uuid::random().uuidString(); });
}

std::optional<MacroResult> RandomMacroEvaluator::evaluate(std::string_view query) const {
    const std::string q = text::lowercased(query);
    std::optional<std::string> out;
    if (isAnyOf(q, {"uuid", "guid"})) {
        out = uuidSource_();
    } else if (isAnyOf(q, {"dice", "die", "roll"})) {
        out = draw(1, 6);
    } else if (isAnyOf(q, {"coin", "flip", "coinflip", "coin-flip"})) {
        out = randomSource_(0, 1) == 0 ? "Heads" : "Tails";
    } else if (isAnyOf(q, {"random", "rand", "rnd"})) {
        out = draw(0, 100);
    } else if (q.starts_with('d')) {
        if (const auto sides = macro_syntax::parseInteger(std::string_view(q).substr(1)); sides && *sides > 0)
            out = draw(1, *sides);
    } else if (q.starts_with("random(") || q.starts_with("rand(") || q.starts_with("rnd(")) {
        out = rangeForm(q);
    }
    if (!out) return std::nullopt;
    return MacroResult{*out, *out};
}

std::optional<std::string> RandomMacroEvaluator::rangeForm(std::string_view query) const {
    if (!query.ends_with(')')) return std::nullopt;
    const std::size_t open = query.find('(');
    const std::string_view arguments = query.substr(open + 1, query.size() - open - 2);
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    while (start <= arguments.size()) {
        std::size_t comma = arguments.find(',', start);
        if (comma == std::string_view::npos) comma = arguments.size();
        const std::string_view piece = arguments.substr(start, comma - start);
        start = comma + 1;
        if (piece.empty()) continue;
        const auto number = macro_syntax::parseInteger(macro_syntax::trimmingSpacesAndTabs(piece));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    if (numbers.size() == 2) return draw(std::min(numbers[0], numbers[1]), std::max(numbers[0], numbers[1]));
    if (numbers.size() == 1 && numbers[0] > 0) return draw(1, numbers[0]);
    return std::nullopt;
}

std::string RandomMacroEvaluator::draw(std::int64_t lowest, std::int64_t highest) const {
    return std::to_string(randomSource_(lowest, highest));
}

std::string RandomMacroEvaluator::base32Encoded(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::uint8_t byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.push_back(kAlphabet[(buffer >> bits) & 0x1F]);
        }
    }
    if (bits > 0) out.push_back(kAlphabet[(buffer << (5 - bits)) & 0x1F]);
    return out;
}

std::string RandomMacroEvaluator::makeRequestID() {
    const auto uuid = platform::Uuid::random();
    return "req_" + base32Encoded(std::span(uuid.bytes()).first<5>());
}

}  // namespace dravel
