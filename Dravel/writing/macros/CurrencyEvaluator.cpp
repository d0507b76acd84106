#include "Dravel/writing/macros/CurrencyEvaluator.h"

#include "Dravel/writing/macros/MacroQuerySyntax.h"
#include "Platform/foundation/NumberFormatting.h"
#include "Platform/foundation/Text.h"

#include <charconv>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace dravel {

namespace text = platform::text;

namespace {

const std::unordered_map<std::string, std::string>& aliases() {
    static const std::unordered_map<std::string, std::string> table = [] {
        struct Group {
            const char* code;
            std::vector<const char*> words;
        };
        const Group groups[] = {
            {"USD", {"us", "usa", "dollar", "dollars", "buck", "bucks", "$"}},
            {"EUR", {"euro", "euros", "\u20AC"}},
            {"GBP", {"pound", "pounds", "quid", "sterling", "\u00A3"}},
            {"JPY", {"yen", "\u00A5"}},
            {"CNY", {"yuan", "rmb", "renminbi"}},
            {"INR", {"rupee", "rupees", "\u20B9"}},
            {"MXN", {"peso", "pesos"}},
            {"BRL", {"real", "reais", "r$"}},
            {"ZAR", {"rand"}},
            {"KRW", {"won", "\u20A9"}},
            {"RUB", {"ruble", "rubles", "rouble", "\u20BD"}},
            {"THB", {"baht", "\u0E3F"}},
            {"ILS", {"shekel", "shekels", "\u20AA"}},
            {"HUF", {"forint"}},
            {"PLN", {"zloty", "z\u0142"}},
            {"MYR", {"ringgit"}},
            {"IDR", {"rupiah"}},
            {"AED", {"dirham", "dirhams"}},
            {"SAR", {"riyal", "rial"}},
            {"CHF", {"franc", "francs"}},
            {"PHP", {"\u20B1"}},
            {"CAD", {"c$"}},
            {"AUD", {"a$"}},
            {"HKD", {"hk$"}},
            {"NZD", {"nz$"}},
            {"TWD", {"nt$"}},
            {"SGD", {"s$"}},
        };
        std::unordered_map<std::string, std::string> map;
        for (const auto& [code, words] : groups)
            for (const char* word : words) map.emplace(word, code);
        return map;
    }();
    return table;
}

std::optional<std::string> resolveCode(std::string_view unit) {
    const auto& table = aliases();
    if (auto it = table.find(text::lowercased(unit)); it != table.end()) return it->second;
    if (text::graphemeCount(unit) == 3) return text::uppercased(unit);
    return std::nullopt;
}

struct Amount {
    double value = 0;
    std::string_view unit;
};

std::optional<Amount> readSource(std::string_view side) {
    side = macro_syntax::trimmingSpacesAndTabs(side);
    if (side.empty()) return std::nullopt;
    const std::string_view first = text::firstGrapheme(side);
    if (aliases().contains(text::lowercased(first))) {
        const std::string_view rest = macro_syntax::trimmingSpacesAndTabs(side.substr(first.size()));
        const auto value = macro_syntax::parseDecimal(rest);
        if (!value) return std::nullopt;
        return Amount{*value, first};
    }
    const std::size_t length = macro_syntax::amountPrefixLength(side);
    const auto value = macro_syntax::parseDecimal(side.substr(0, length));
    if (!value) return std::nullopt;
    return Amount{*value, macro_syntax::trimmingSpacesAndTabs(side.substr(length))};
}

// The shortest digits that read back to the same value, an integral value
// keeping ".0".
std::string plainText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, result.ptr);
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

}  // namespace

std::optional<MacroResult> CurrencyEvaluator::evaluate(std::string_view query) const {
    const auto sides = macro_syntax::splitConversion(query);
    if (!sides) return std::nullopt;
    const auto source = readSource(sides->first);
    if (!source) return std::nullopt;
    const auto from = resolveCode(source->unit);
    const auto to = resolveCode(macro_syntax::trimmingSpacesAndTabs(sides->second));
    if (!from || !to) return std::nullopt;
    const auto fromRate = table_.ratesPerUSD.find(*from);
    const auto toRate = table_.ratesPerUSD.find(*to);
    if (fromRate == table_.ratesPerUSD.end() || toRate == table_.ratesPerUSD.end()) return std::nullopt;
    const double converted = source->value / fromRate->second * toRate->second;
    // An amount too large for a number (or a rate of zero) has no answer to
    // show or type in.
    if (!std::isfinite(converted)) return std::nullopt;
    std::string formatted;
    if (auto currency = platform::formatCurrency(converted, *to, locale_)) formatted = std::move(*currency);
    else formatted = plainText(converted) + " " + *to;
    // The rates are fixed, not today's: the preview says so and from when.
    std::string preview = formatted + "  (approximate: fixed rates of " + table_.asOf + ")";
    return MacroResult{std::move(preview), std::move(formatted)};
}

}  // namespace dravel
