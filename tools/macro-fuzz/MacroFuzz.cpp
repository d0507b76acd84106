// Feeds the date, currency, unit conversion and arithmetic macros arbitrary
// queries and checks their promise: no crash, no undefined behaviour (run it
// under the sanitizers), and a result is always something to type in: no
// number that is not finite ("inf", "nan") in its preview or insertion, and
// a date whose preview is its insertion and whose ISO form names a year that
// a date can hold. The first byte picks
// the moment, calendar and time zone the dates are computed from, the
// edges of the range of dates among them.

#include "Dravel/writing/macros/ArithmeticEvaluator.h"
#include "Dravel/writing/macros/CurrencyEvaluator.h"
#include "Dravel/writing/macros/CurrencyRateTable.h"
#include "Dravel/writing/macros/DateMacroEvaluator.h"
#include "Dravel/writing/macros/UnitConversionEvaluator.h"
#include "Platform/foundation/Dates.h"
#include "Platform/foundation/Text.h"
#include "tools/fuzz-support/RandomFuzzDriver.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace dravel;

[[noreturn]] void broken(const char* what, std::string_view query, const std::string& result) {
    std::fprintf(stderr, "%s: query \"%.*s\" gave \"%s\"\n", what, static_cast<int>(query.size()), query.data(),
                 result.c_str());
    std::abort();
}

bool showsNonFiniteNumber(const std::string& text) {
    const std::string lowered = platform::text::lowercased(text);
    return lowered.find("inf") != std::string::npos || lowered.find("nan") != std::string::npos ||
           text.find("\u221E") != std::string::npos;
}

const std::array<DateMacroEvaluator, 8>& dateEvaluators() {
    const auto at = [](const char* iso) { return *platform::parseISO8601(iso); };
    const auto make = [](platform::WallTime now, const char* system, const char* zone, const char* locale) {
        return DateMacroEvaluator([now] { return now; }, platform::Calendar(system, zone, locale), locale);
    };
    static const std::array<DateMacroEvaluator, 8> evaluators{
        make(at("2026-03-06T15:30:00Z"), "gregorian", "America/New_York", "en_US"),
        make(at("2026-03-06T15:30:00Z"), "buddhist", "Asia/Bangkok", "th_TH"),
        make(at("2026-03-06T15:30:00Z"), "japanese", "Asia/Tokyo", "ja_JP"),
        make(at("2026-03-06T15:30:00Z"), "islamic", "Pacific/Kiritimati", "ar_SA"),
        make(at("2262-04-11T23:00:00Z"), "gregorian", "Pacific/Kiritimati", "en_US"),
        make(at("2262-04-10T12:00:00Z"), "gregorian", "UTC", "de_DE"),
        make(at("1677-09-21T01:00:00Z"), "gregorian", "Pacific/Pago_Pago", "en_US"),
        make(at("1677-09-22T12:00:00Z"), "hebrew", "UTC", "he_IL"),
    };
    return evaluators;
}

void checkDate(const DateMacroEvaluator& evaluator, std::string_view query) {
    const auto result = evaluator.evaluate(query);
    if (!result) return;
    if (result->previewText != result->insertionText) broken("Date preview differs", query, result->insertionText);
    if (result->insertionText.empty()) broken("Empty date", query, result->insertionText);
    // An ISO date names a year the range of dates holds.
    const std::string& text = result->insertionText;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        const int year = std::atoi(text.substr(0, 4).c_str());
        if (year < 1677 || year > 2262) broken("Date out of range", query, text);
    }
}

// `endsWithUnit`: the result is a number, a space and the unit word as typed
// (which may well hold "nan", as in nanometres), so only the number counts.
void checkNumber(const MacroEvaluating& evaluator, std::string_view query, bool endsWithUnit) {
    const auto result = evaluator.evaluate(query);
    if (!result) return;
    for (const std::string& text : {result->previewText, result->insertionText}) {
        const std::string number = endsWithUnit ? text.substr(0, text.rfind(' ')) : text;
        if (showsNonFiniteNumber(number)) broken("Non-finite number", query, text);
    }
}

void check(const std::uint8_t* data, std::size_t size) {
    static const CurrencyEvaluator currency("en_US", CurrencyRateTable::builtIn());
    static const CurrencyEvaluator currencyWithoutLocale("", CurrencyRateTable::builtIn());
    static const UnitConversionEvaluator units;
    static const ArithmeticEvaluator arithmetic;
    if (size == 0) return;
    const auto& dates = dateEvaluators();
    const DateMacroEvaluator& date = dates[data[0] % dates.size()];
    const std::string_view query(reinterpret_cast<const char*>(data) + 1, size - 1);
    checkDate(date, query);
    checkNumber(data[0] & 0x80 ? currencyWithoutLocale : currency, query, false);
    checkNumber(units, query, true);
    checkNumber(arithmetic, query, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(data, size);
    return 0;
}

#ifdef DRAVEL_RANDOM_DRIVER
int main(int argc, char** argv) {
    // Pieces of date, currency, unit and arithmetic queries, with numbers at
    // and beyond the edges of 32-bit and 64-bit integers and of doubles.
    static const char* const pieces[] = {
        "+", "-", "+", "-", "0", "1", "7", "12", "236", "237", "348", "5000000", "2147483647", "2147483648",
        "4294967296", "9223372036854775807", "99999999999999999999", "0000000000", "9999999999", "1e308", "1e-308",
        "1.7976931348623157e308", "d", "day", "days", "w", "wk", "weeks", "mo", "month", "y", "yr", "years", "(iso)",
        "(long)", "(short)", "(24h)", "(", ")", "next", "this", "last", "-", "_", " ", "fri", "sunday", "mon",
        "today", "tomorrow", "yesterday", "now", "noon", "midnight", "datetime", "usd", "eur", "jpy", "idr", "krw",
        "yen", "dollars", "$", "\u20AC", "\u00A5", "->", " to ", "\u2192", "km", "mi", "c", "f", "kelvin", "kg",
        "lb", "*", "/", "^", "%", "(", ")", ".", "e", "\u0663", "\u0967", "\xEF\xBC\x99", "usd->jpy", "eur->idr",
        " dollars to yen", "krw->usd", "km->mm", "mi->nm", "c->kelvin", "ly->mm"};
    // Amounts are read digit by digit, so the largest come as long runs.
    static const std::string nines(160, '9');
    static const std::string ones = "1" + std::string(308, '0');
    static const char* const withRuns[] = {nines.c_str(), ones.c_str()};
    static std::vector<const char*> all(std::begin(pieces), std::end(pieces));
    all.insert(all.end(), std::begin(withRuns), std::end(withRuns));
    return dravel::fuzz::runRandomDriver("macro-fuzz", argc, argv, 20000, {all, 6, 8, true}, check);
}
#endif
