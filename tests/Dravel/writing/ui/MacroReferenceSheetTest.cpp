#include "Dravel/writing/ui/MacroReferenceSheet.h"

#include "Platform/foundation/Dates.h"
#include "Platform/ui/KeyEquivalents.h"
#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace dravel {
namespace {

using namespace platform::ui;

MacroEnvironment fixedEnvironment() {
    return MacroEnvironment{
        [] { return *platform::parseISO8601("2026-03-06T15:30:00-05:00"); },
        platform::Calendar("gregorian", "America/New_York", "en_US"),
        "en_US",
        [](std::int64_t lo, std::int64_t) { return lo; },
        [] { return std::string("00000000-0000-4000-8000-000000000000"); },
    };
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

class MacroReferenceSheetViewTest : public platform::ui::testing::UITestBase {};

TEST_F(MacroReferenceSheetViewTest, ShowsTheExamplesAndDismissesWithDoneOrReturn) {
    int dismissed = 0;
    MacroReferenceSheet sheet{[&] { ++dismissed; }, MacroReferenceSheet::defaultGroups(fixedEnvironment())};
    sheet.groups[1].examples.clear();
    auto window = show(sheet.body(), Rect(100, 100, 560, 540));

    EXPECT_TRUE(inspect.find(Query::withText("Inline macros")).has_value());
    const auto row = must(Query::id("macroReference.example.2^10="));
    EXPECT_TRUE(row.find(Query::withText("/2^10=")).has_value());
    EXPECT_TRUE(row.find(Query::withText("1024")).has_value());
    EXPECT_TRUE(row.find(Query::withText("\u2192")).has_value());
    EXPECT_TRUE(must(Query::id("macroReference.group.units")).exists());
    EXPECT_FALSE(inspect.find(Query::id("macroReference.example.10km->mi")).has_value());
    // The backquoted slashes read as code, without their quotes.
    for (const char* shown : {"Every macro Dravel can resolve from a / query.",
                              "Type / in any text field, then the macro. Press Tab to accept."}) {
        const auto text = must(Query::withText(shown));
        ASSERT_TRUE(text.node()->behavior) << shown;
        const auto& runs = text.node()->behavior->runs;
        EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const TextRun& r) { return r.code && r.text == "/"; }))
            << shown;
    }

    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(*window, 1);
    ASSERT_TRUE(bitmap.has_value());
    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "macro-reference-sheet.png"));

    must(Query::id("macroReference.done")).click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(performKeyEquivalent(*window, "\r", 0));
    EXPECT_EQ(dismissed, 2);
}

}  // namespace
}  // namespace dravel
