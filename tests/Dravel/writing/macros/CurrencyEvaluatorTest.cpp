#include "Dravel/writing/macros/CurrencyEvaluator.h"

#include <gtest/gtest.h>

#include <string>

namespace dravel {
namespace {

struct CurrencyCase {
    std::string query;
    std::string expected;  // empty: no result
};

TEST(CurrencyEvaluatorTest, ConvertsWithTheBuiltInRatesInTheLocale) {
    const CurrencyEvaluator usEnglish("en_US", CurrencyRateTable::builtIn());
    const CurrencyCase cases[] = {
        {"100usd->eur", "\u20AC92.00"},
        {"100 dollars to yen", "\u00A515,100"},
        {"100 dollars TO yen", "\u00A515,100"},
        {"100usd\u2192gbp", "\u00A379.00"},
        {"$100->eur", "\u20AC92.00"},
        {"100$->eur", "\u20AC92.00"},
        {"$25 to cad", "CA$34.00"},
        {"92eur->usd", "$100.00"},
        {"-5usd->eur", "-\u20AC4.60"},
        {"10 pounds -> usd", "$12.66"},
        {"1 r$ -> brl", "R$1.00"},
        {"100xyz->eur", ""},
        {"100eur->xyz", ""},
        {"100-5usd->eur", ""},
        {"usd->eur", ""},
        {"100usd", ""},
        {"100->eur", ""},
        {"$->eur", ""},
        {"100 dollars to", ""},
        {"$inf->eur", ""},
    };
    for (const auto& c : cases) {
        const auto result = usEnglish.evaluate(c.query);
        if (c.expected.empty()) {
            EXPECT_FALSE(result.has_value()) << c.query;
            continue;
        }
        ASSERT_TRUE(result.has_value()) << c.query;
        EXPECT_EQ(result->insertionText, c.expected) << c.query;
        // The preview says that the rates are fixed, and of when; only the
        // figure is typed in.
        EXPECT_EQ(result->previewText, c.expected + "  (approximate: fixed rates of 2026-06)") << c.query;
    }
}

TEST(CurrencyEvaluatorTest, FormatsForTheGivenLocale) {
    const auto result = CurrencyEvaluator("de_DE", CurrencyRateTable::builtIn()).evaluate("100usd->eur");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->insertionText, "92,00\u00A0\u20AC");
}

TEST(CurrencyEvaluatorTest, AnAmountBeyondTheRangeOfNumbersHasNoResult) {
    // A 308-digit amount used to show and type "inf.0 JPY".
    const std::string huge = "1" + std::string(308, '0');
    const CurrencyEvaluator builtIn("en_US", CurrencyRateTable::builtIn());
    const CurrencyEvaluator noLocale("", CurrencyRateTable{"test", {{"USD", 1.0}, {"EUR", 0.0}, {"JPY", 151.0}}});
    struct Case {
        const CurrencyEvaluator& evaluator;
        std::string query;
    };
    const Case cases[] = {
        {builtIn, huge + "usd->jpy"},
        {builtIn, "-" + huge + "usd->idr"},
        {builtIn, "$" + huge + "->krw"},
        {builtIn, "1" + std::string(400, '0') + "usd->eur"},
        {noLocale, huge + "usd->jpy"},
        {noLocale, "1eur->usd"},
    };
    for (const Case& c : cases) {
        const auto result = c.evaluator.evaluate(c.query);
        EXPECT_FALSE(result.has_value()) << c.query << " gave " << (result ? result->insertionText : "");
    }
    // Large amounts that stay finite still convert.
    const auto large = builtIn.evaluate("1" + std::string(300, '0') + "usd->jpy");
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(large->insertionText.find("inf"), std::string::npos);
}

TEST(CurrencyEvaluatorTest, UsesOnlyTheTableItIsGiven) {
    const CurrencyRateTable table{"test", {{"USD", 1.0}, {"EUR", 0.5}}};
    const CurrencyEvaluator evaluator("en_US", table);
    EXPECT_EQ(evaluator.evaluate("10usd->eur")->insertionText, "\u20AC5.00");
    EXPECT_FALSE(evaluator.evaluate("10usd->gbp").has_value());
    EXPECT_EQ(CurrencyRateTable::builtIn().ratesPerUSD.size(), 32u);
    EXPECT_EQ(CurrencyRateTable::builtIn().asOf, "2026-06");
}

}  // namespace
}  // namespace dravel
