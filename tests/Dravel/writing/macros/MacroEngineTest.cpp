#include "Dravel/writing/macros/MacroEngine.h"
#include "Dravel/writing/macros/MacroReferenceSheet.h"
#include "Dravel/writing/macros/StandardMacroEngine.h"

#include "Platform/foundation/Dates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravel {
namespace {

MacroEnvironment fixedEnvironment() {
    return MacroEnvironment{
        [] { return *platform::parseISO8601("2026-03-06T15:30:00-05:00"); },
        platform::Calendar("gregorian", "America/New_York", "en_US"),
        "en_US",
        [](std::int64_t lo, std::int64_t) { return lo; },
        [] { return std::string("00000000-0000-4000-8000-000000000000"); },
    };
}

// Records the queries it is asked and answers one of them.
class RecordingEvaluator final : public MacroEvaluating {
public:
    RecordingEvaluator(std::string answers, std::vector<std::string>& asked) : answers_(std::move(answers)), asked_(asked) {}
    std::optional<MacroResult> evaluate(std::string_view query) const override {
        asked_.emplace_back(query);
        if (query != answers_) return std::nullopt;
        return MacroResult{"preview " + answers_, answers_};
    }

private:
    std::string answers_;
    std::vector<std::string>& asked_;
};

TEST(MacroEngineTest, AsksInOrderWithTheTrimmedQueryAndStopsAtTheFirstAnswer) {
    std::vector<std::string> asked;
    MacroEngine engine;
    engine.evaluators = {std::make_shared<RecordingEvaluator>("a", asked),
                         std::make_shared<RecordingEvaluator>("b", asked),
                         std::make_shared<RecordingEvaluator>("b", asked)};
    EXPECT_EQ(engine.evaluate(" \tb\t ")->previewText, "preview b");
    EXPECT_EQ(asked, (std::vector<std::string>{"b", "b"}));
    asked.clear();
    EXPECT_FALSE(engine.evaluate(" \t ").has_value());
    EXPECT_FALSE(engine.evaluate("").has_value());
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(engine.evaluate("\nb").has_value());  // line breaks are not trimmed
}

TEST(MacroEngineTest, TheStandardOrderSettlesOverlaps) {
    const MacroEngine engine = makeStandardMacroEngine(fixedEnvironment());
    const std::pair<const char*, const char*> cases[] = {
        {"d6", "1"},                   // a die roll, not arithmetic or a date
        {"5km->mi", "3.107 mi"},       // a unit conversion, never a currency
        {"10pounds->kg", "4.536 kg"},  // "pounds" is mass next to a mass
        {"10pounds->usd", "$12.66"},   // and sterling next to a currency
        {"+3d", "Mar 9, 2026"},        // a date, not arithmetic
        {"2+2=", "4"},
        {"15%", "0.15"},
        {"uuid", "00000000-0000-4000-8000-000000000000"},
    };
    for (const auto& [query, expected] : cases) {
        const auto result = engine.evaluate(query);
        ASSERT_TRUE(result.has_value()) << query;
        EXPECT_EQ(result->insertionText, expected) << query;
    }
    EXPECT_FALSE(engine.evaluate("abc").has_value());
    EXPECT_FALSE(engine.evaluate("   ").has_value());
}

TEST(MacroReferenceSheetTest, DefaultGroupsCarryLiveInsertionTexts) {
    const auto groups = MacroReferenceSheet::defaultGroups(fixedEnvironment());
    ASSERT_EQ(groups.size(), 5u);
    std::vector<std::string> ids;
    for (const auto& group : groups) ids.push_back(group.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"math", "units", "currency", "date", "random"}));
    EXPECT_EQ(groups[0].title, "Arithmetic");
    EXPECT_EQ(groups[4].summary, "Random numbers, dice (`/d20`), coin flips, and UUIDs.");

    const std::vector<MacroReferenceSheet::MacroExample> math = {
        {"5+5=", "10"}, {"2^10=", "1024"}, {"(3+4)*5=", "35"}, {"100*15%=", "15"}, {"12/4=", "3"}};
    EXPECT_EQ(groups[0].examples, math);
    const std::vector<MacroReferenceSheet::MacroExample> currency = {
        {"100usd->eur", "\u20AC92.00"}, {"50gbp->jpy", "\u00A59,557"}, {"100 dollars to yen", "\u00A515,100"},
        {"$25 to cad", "CA$34.00"}};
    EXPECT_EQ(groups[2].examples, currency);
    ASSERT_EQ(groups[3].examples.size(), 8u);
    EXPECT_EQ(groups[3].examples[0], (MacroReferenceSheet::MacroExample{"today", "Mar 6, 2026"}));
    EXPECT_EQ(groups[3].examples[3], (MacroReferenceSheet::MacroExample{"next-fri", "Mar 13, 2026"}));
    EXPECT_EQ(groups[4].examples[3], (MacroReferenceSheet::MacroExample{"d20", "1"}));
}

}  // namespace
}  // namespace dravel
