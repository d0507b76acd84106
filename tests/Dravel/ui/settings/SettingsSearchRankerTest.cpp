#include "Dravel/ui/settings/SettingsCategory.h"
#include "Dravel/ui/settings/SettingsItem.h"
#include "Dravel/ui/settings/SettingsSearchRanker.h"
#include "Dravel/ui/settings/SettingsAttentionEvaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace dravel {
namespace {

TEST(SettingsCategoryTest, StoredValuesReadBackWithEarlierNames) {
    struct Case { std::string stored; SettingsCategory expected; };
    for (const auto& c : std::vector<Case>{{"home", SettingsCategory::home},
                                           {"Home", SettingsCategory::general},
                                           {"appleIntelligence", SettingsCategory::engineAndModel},
                                           {"openSource", SettingsCategory::engineAndModel},
                                           {"advanced", SettingsCategory::context},
                                           {"", SettingsCategory::general},
                                           {"apps", SettingsCategory::apps}})
        EXPECT_EQ(settingsCategoryFromStored(c.stored), c.expected) << c.stored;
    std::size_t total = 0;
    for (const auto& g : settingsSidebarGroups()) total += g.size();
    EXPECT_EQ(total, kAllSettingsCategories.size());
}

TEST(SettingsItemTest, CatalogueRunsCategoryByCategoryWithUniqueTitles) {
    auto items = allSettingsItems();
    ASSERT_EQ(items.size(), 81u);
    EXPECT_EQ(items.front(), SettingsItem::enableGlobally);
    EXPECT_EQ(items.back(), SettingsItem::uninstall);
    std::set<std::string_view> titles;
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(titles.insert(title(items[i])).second) << title(items[i]);
        EXPECT_NE(category(items[i]), SettingsCategory::home);
        if (i > 0) { EXPECT_LE(category(items[i - 1]), category(items[i])) << rawValue(items[i]); }
        EXPECT_GE(keywords(items[i]).size(), 5u) << rawValue(items[i]);
        EXPECT_EQ(parseSettingsItem(rawValue(items[i])), items[i]);
    }
    EXPECT_EQ(parseSettingsItem("ToggleGlimbo"), std::nullopt);
}

TEST(SettingsSearchRankerTest, EveryItemIsFoundFirstByItsOwnTitle) {
    for (SettingsItem item : allSettingsItems()) {
        auto results = SettingsSearchRanker::rankedItems(title(item), allSettingsItems());
        ASSERT_FALSE(results.empty()) << title(item);
        EXPECT_EQ(results.front(), item) << title(item);
    }
}

TEST(SettingsSearchRankerTest, ScoresFollowTheLadders) {
    auto score = [](std::string_view query, SettingsItem item) -> std::optional<double> {
        for (const auto& m : SettingsSearchRanker::rankedMatches(query, allSettingsItems()))
            if (m.item == item) return m.score;
        return std::nullopt;
    };
    EXPECT_EQ(score("  Ghost  Text   SIZE ", SettingsItem::ghostTextSize), 305);
    EXPECT_EQ(score("ghosts", SettingsItem::ghostTextColor), 95);
    EXPECT_GE(score("gtc", SettingsItem::ghostTextColor).value_or(0), 40);
    EXPECT_EQ(score("Résumé", SettingsItem::enableGlobally), 70);
    EXPECT_TRUE(SettingsSearchRanker::rankedItems("zzz ghost", allSettingsItems()).empty());
    EXPECT_TRUE(SettingsSearchRanker::rankedItems(" \t\n", allSettingsItems()).empty());
    auto ghost = SettingsSearchRanker::rankedMatches("Ghost", allSettingsItems());
    ASSERT_GE(ghost.size(), 6u);
    EXPECT_EQ(ghost[0].item, SettingsItem::ghostTextColor);
    EXPECT_EQ(ghost[3].item, SettingsItem::ghostTextSize);
    EXPECT_EQ(ghost[0].score, 105);
    EXPECT_EQ(ghost[4].score, 95);
    // A ninth word is ignored.
    EXPECT_FALSE(SettingsSearchRanker::rankedItems("ghost ghost ghost ghost ghost ghost ghost ghost qqqq",
                                                   allSettingsItems()).empty());
}

// Folding follows the user's locale: in Turkish a capital "I" folds to a
// dotless "ı". The catalogue's folded text is kept between searches and
// folded again whenever the locale changes, in either direction.
TEST(SettingsSearchRankerTest, TheCatalogueIsFoldedInTheCurrentLocale) {
    struct Case {
        std::string query;
        std::string locale;
        bool findsInlineMacrosFirst;
    };
    const std::vector<Case> cases{
        {"inline mac", "en_US", true},
        {"\u0131nline mac", "en_US", false},
        {"\u0131nline mac", "tr_TR", true},
        {"Inline Mac", "tr_TR", true},
        {"inline mac", "tr_TR", false},
        {"inline mac", "en_US", true},
        {"\u0131nline mac", "", false},
    };
    for (const Case& c : cases) {
        const auto results = SettingsSearchRanker::rankedItems(c.query, allSettingsItems(), c.locale);
        const bool first = !results.empty() && results.front() == SettingsItem::inlineMacros;
        EXPECT_EQ(first, c.findsInlineMacrosFirst) << c.query << " in " << c.locale;
    }
}

// With a desktop's wording table the catalogue is searched in the words it
// is shown in; the folded text follows when the table changes, either way.
TEST(SettingsSearchRankerTest, TheCatalogueIsSearchedInTheDesktopsWords) {
    const platform::ui::DesktopWording panel({{"menu bar", "panel"}, {"Menu Bar", "Panel"}});
    const platform::ui::DesktopWording shelf({{"menu bar", "shelf"}, {"Menu Bar", "Shelf"}});
    const platform::ui::DesktopWording none;
    struct Case {
        std::string query;
        const platform::ui::DesktopWording* wording;
        bool findsTheIcon;
    };
    const std::vector<Case> cases{
        {"menu bar", nullptr, true}, {"menu bar", &panel, false}, {"Show Dravel in Panel", &panel, true},
        {"shelf", &panel, false},    {"shelf", &shelf, true},     {"Show Dravel in Panel", &none, false},
        {"menu bar", &none, true},   {"Show Dravel in Panel", &panel, true},
    };
    for (const Case& c : cases) {
        const auto results = SettingsSearchRanker::rankedItems(c.query, allSettingsItems(), "", c.wording);
        const bool found = std::ranges::find(results, SettingsItem::showMenuBarIcon) != results.end();
        EXPECT_EQ(found, c.findsTheIcon) << c.query << (c.wording ? " with a table" : "");
        if (c.findsTheIcon && c.query.starts_with("Show")) {
            EXPECT_EQ(results.front(), SettingsItem::showMenuBarIcon) << c.query;
        }
    }
}

TEST(SettingsAttentionEvaluatorTest, OnlyTheSelectedEnginesFactsCount) {
    using In = SettingsAttentionEvaluator::Inputs;
    using C = SettingsCategory;
    struct Case { In in; std::set<C> expected; };
    const std::vector<Case> cases{
        {In{}, {}},
        {In{.permissionsGranted = false, .selectedEngine = SuggestionEngineKind::appleIntelligence},
         {C::permissions, C::engineAndModel}},
        {In{.selectedEngine = SuggestionEngineKind::openAICompatible, .endpointConnectionFailedReason = "down"},
         {C::engineAndModel}},
        {In{.selectedEngine = SuggestionEngineKind::llamaOpenSource, .endpointConfigurationError = "bad"}, {}},
        {In{.selectedEngine = SuggestionEngineKind::llamaOpenSource, .llamaRuntimeFailedReason = ""},
         {C::engineAndModel}},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsAttentionEvaluator::categoriesNeedingAttention(c.in), c.expected);
}

}  // namespace
}  // namespace dravel
