#include "Dravel/writing/macros/MacroEngine.h"
#include "Dravel/writing/macros/StandardMacroEngine.h"

#include "Platform/foundation/Dates.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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

}  // namespace
}  // namespace dravel
