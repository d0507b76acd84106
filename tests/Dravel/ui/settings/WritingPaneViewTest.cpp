#include "Dravel/app/AppDelegate.h"
#include "Dravel/base/LoggingConfiguration.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/settings/SettingsCoordinator.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"
#include "Dravel/ui/settings/WritingPaneView.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/SystemLog.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include "tests/support/logging/TestLogging.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace dravel {
namespace {

using namespace platform;
using namespace platform::ui;

// The settings window of a whole application on the simulated desktop,
// opened on the Writing pane.
class WritingPaneViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        dravel::testing::bootstrapTestLoggingOnce();
        delegate = std::make_unique<AppDelegate>(AppContext{ProcessInfo({"Dravel"}, {}), BundleInfo::main(), clock,
                                                            runLoop, defaults, loginItem, world.services(4242)});
    }
    void TearDown() override {
        delegate.reset();
        ui.flush();
    }
    SuggestionSettingsModel& settings() { return delegate->environment().suggestionSettings(); }
    Window& window() { return *delegate->environment().settingsCoordinator().window(); }
    std::optional<NodeRef> find(const Query& q) { return inspect.find(window(), q); }
    NodeRef must(const Query& q) { return platform::ui::testing::mustFind(inspect, window(), q); }
    void open(SettingsCategory category = SettingsCategory::writing) {
        delegate->showSettingsWindow();
        ui.flush();
        ASSERT_TRUE(must(Query::id("settings.category." + std::string(rawValue(category)))).click());
    }
    NodeRef toggle(const std::string& title) { return must(Query{.text = title, .role = Role::switchControl}); }
    bool highlighted(SettingsItem item) {
        auto h = find(Query::id(settingsItemHighlightIdentifier(item)));
        return h && h->opacity() > 0.5;
    }
    // Types into a word-count field and presses Return.
    void enter(const std::string& field, const std::string& text) {
        auto f = must(Query::id(field));
        ASSERT_TRUE(f.clear());
        ASSERT_TRUE(f.type(text));
        ASSERT_TRUE(must(Query::id(field)).submit());
    }
    std::pair<std::int64_t, std::int64_t> range() {
        return {settings().customWordCountLowWords().get(), settings().customWordCountHighWords().get()};
    }

    sim::SimWorld world;
    ManualClock& clock = world.manualClock();
    RunLoop& runLoop = world.runLoop();
    UIRuntime& ui = world.ui();
    Inspector inspect{ui};
    InMemoryDefaults defaults;
    InMemoryLoginItem loginItem;
    std::unique_ptr<AppDelegate> delegate;
};

// Every writing item of the catalogue leads to a row of the pane.
TEST_F(WritingPaneViewTest, EverySearchResultOfTheCategoryHighlightsItsRow) {
    settings().setSuppressCompletionsOnTypo(true);  // shows the corrections rows
    open();
    int writingItems = 0;
    for (SettingsItem item : allSettingsItems()) {
        if (category(item) != SettingsCategory::writing) continue;
        ++writingItems;
        auto field = must(Query::id("settings.sidebar.search"));
        ASSERT_TRUE(field.clear());
        ASSERT_TRUE(field.type(std::string(title(item))));
        ASSERT_TRUE(field.submit());
        EXPECT_TRUE(find(Query::id("settings.pane.writing"))) << title(item);
        EXPECT_TRUE(find(Query::id(settingsItemRowIdentifier(item)))) << title(item);
        EXPECT_TRUE(highlighted(item)) << title(item);
    }
    EXPECT_GT(writingItems, 0);
}

TEST_F(WritingPaneViewTest, TogglesChangeTheirSettingsAndKeys) {
    settings().setSuppressCompletionsOnTypo(true);
    open();
    struct Case {
        const char* title;
        const char* key;
        std::function<bool()> read;
    };
    const std::vector<Case> cases{
        {"Accept Punctuation With Word", "dravelAutoAcceptTrailingPunctuation",
         [&] { return settings().autoAcceptTrailingPunctuation().get(); }},
        {"Add Space After Accepting", "dravelAddSpaceAfterAccept", [&] { return settings().addSpaceAfterAccept().get(); }},
        {"Offer Corrections on Typo", "dravelOfferTypoCorrections",
         [&] { return settings().offerTypoCorrections().get(); }},
        {"Automatically Fix Typos", "dravelAutomaticallyFixTypos",
         [&] { return settings().automaticallyFixTypos().get(); }},
    };
    for (const auto& c : cases) {
        const bool before = c.read();
        ASSERT_TRUE(toggle(c.title).toggle()) << c.title;
        EXPECT_EQ(c.read(), !before) << c.title;
        EXPECT_EQ(defaults.boolValue(c.key), !before) << c.title;
        EXPECT_EQ(toggle(c.title).isOn(), !before) << c.title;
    }
}

TEST_F(WritingPaneViewTest, HidingSuggestionsOnTypoDecidesWhetherTheCorrectionsShow) {
    settings().setSuppressCompletionsOnTypo(true);
    settings().setOfferTypoCorrections(true);
    open();
    EXPECT_TRUE(find(Query{.text = std::string("Offer Corrections on Typo"), .role = Role::switchControl}));
    ASSERT_TRUE(toggle("Hide Suggestions on Typo").toggle());
    EXPECT_FALSE(settings().suppressCompletionsOnTypo().get());
    EXPECT_FALSE(find(Query{.text = std::string("Offer Corrections on Typo"), .role = Role::switchControl}));
    EXPECT_FALSE(find(Query{.text = std::string("Automatically Fix Typos"), .role = Role::switchControl}));
    EXPECT_TRUE(settings().offerTypoCorrections().get());
    // A change made elsewhere shows at once.
    settings().setSuppressCompletionsOnTypo(true);
    ui.flush();
    EXPECT_TRUE(toggle("Offer Corrections on Typo").isOn());
}

TEST_F(WritingPaneViewTest, TheLengthPickerChoosesAPresetOrTheCustomRange) {
    open();
    auto picker = must(Query::id("settings.writing.length"));
    EXPECT_EQ(picker.options(), (std::vector<std::string>{"2-4 words", "4-7 words", "7-12 words", "12-20 words",
                                                          WritingPaneView::customRangeOption}));
    EXPECT_FALSE(find(Query::id("settings.writing.minimum")));

    ASSERT_TRUE(picker.pick(WritingPaneView::customRangeOption));
    EXPECT_TRUE(settings().isUsingCustomWordCountRange().get());
    EXPECT_TRUE(defaults.boolValue("dravelUsingCustomWordCountRange"));
    EXPECT_EQ(must(Query::id("settings.writing.minimum")).text(), "5");
    EXPECT_EQ(must(Query::id("settings.writing.maximum")).text(), "15");
    EXPECT_TRUE(find(Query::withText(WritingPaneView::tokenBudgetNote)));

    ASSERT_TRUE(must(Query::id("settings.writing.length")).pick("7-12 words"));
    EXPECT_FALSE(settings().isUsingCustomWordCountRange().get());
    EXPECT_EQ(defaults.string("dravelSelectedWordCountPreset"), "7-12");
    EXPECT_FALSE(find(Query::id("settings.writing.minimum")));
    EXPECT_FALSE(find(Query::withText(WritingPaneView::tokenBudgetNote)));
    EXPECT_EQ(range(), (std::pair<std::int64_t, std::int64_t>{5, 15}));
}

TEST_F(WritingPaneViewTest, WordCountsAreClampedAndShownAsStored) {
    settings().setLengthChoice(SuggestionLengthChoice::custom());
    open();
    using Range = std::pair<std::int64_t, std::int64_t>;
    struct Case {
        const char* field;
        const char* typed;
        Range stored;
    };
    const std::vector<Case> cases{
        {"settings.writing.minimum", "20", {20, 20}},   // raising the minimum lifts the maximum
        {"settings.writing.minimum", "0", {1, 20}},
        {"settings.writing.maximum", "80", {1, 50}},
        {"settings.writing.maximum", " 12 ", {1, 12}},
        {"settings.writing.maximum", "twelve", {1, 12}},  // not a number: the value stays
        {"settings.writing.minimum", "-3", {1, 12}},
    };
    for (const auto& c : cases) {
        enter(c.field, c.typed);
        EXPECT_EQ(range(), c.stored) << c.field << " " << c.typed;
        EXPECT_EQ(must(Query::id("settings.writing.minimum")).text(), std::to_string(c.stored.first)) << c.typed;
        EXPECT_EQ(must(Query::id("settings.writing.maximum")).text(), std::to_string(c.stored.second)) << c.typed;
    }
    EXPECT_EQ(defaults.integer("dravelCustomWordCountHighWords"), 12);
    EXPECT_EQ(must(Query::id("settings.writing.minimum")).accessibilityLabel(), "Minimum word count");
}

TEST_F(WritingPaneViewTest, SteppersMoveByOneAndStopAtTheBounds) {
    settings().setLengthChoice(SuggestionLengthChoice::custom());
    settings().setCustomWordCountRange(7, 7);
    open();
    auto arrow = [&](const char* stepper, const char* symbol) {
        return *must(Query::id(stepper)).find(Query::withSymbol(symbol));
    };
    using Range = std::pair<std::int64_t, std::int64_t>;
    ASSERT_TRUE(arrow("settings.writing.maximum.stepper", "chevron.up").click());
    EXPECT_EQ(range(), (Range{7, 8}));
    ASSERT_TRUE(arrow("settings.writing.maximum.stepper", "chevron.down").click());
    ASSERT_TRUE(arrow("settings.writing.maximum.stepper", "chevron.down").click());
    EXPECT_EQ(range(), (Range{7, 7}));  // not below the minimum
    EXPECT_EQ(must(Query::id("settings.writing.maximum")).text(), "7");

    settings().setCustomWordCountRange(1, 50);
    ui.flush();
    EXPECT_FALSE(arrow("settings.writing.minimum.stepper", "chevron.down").isEnabled());
    EXPECT_FALSE(arrow("settings.writing.maximum.stepper", "chevron.up").isEnabled());
    ASSERT_TRUE(arrow("settings.writing.minimum.stepper", "chevron.up").click());
    EXPECT_EQ(range(), (Range{2, 50}));
}

TEST_F(WritingPaneViewTest, DictionaryCheckboxesNameAndLanguagesChangeTheModel) {
    settings().setSpellingDictionary(SpellingDictionaryLanguage::english, true);
    open();
    auto box = [&](const char* code) { return must(Query::id(std::string("settings.writing.dictionary.") + code)); };
    EXPECT_EQ(box("en").title(), "English");
    EXPECT_EQ(box("mk").title(), "Македонски (Macedonian)");
    EXPECT_TRUE(box("en").isOn());
    ASSERT_TRUE(box("de").toggle());
    ASSERT_TRUE(box("en").toggle());
    EXPECT_EQ(settings().enabledSpellingDictionaryCodes().get(), std::vector<std::string>{"de"});
    ASSERT_TRUE(box("de").toggle());  // every dictionary may be off
    EXPECT_TRUE(settings().enabledSpellingDictionaryCodes().get().empty());

    auto name = must(Query::id("settings.writing.name"));
    EXPECT_EQ(name.node()->detail, WritingPaneView::namePlaceholder);
    ASSERT_TRUE(name.type("Ada"));
    EXPECT_EQ(settings().userName().get(), "Ada");
    EXPECT_EQ(defaults.string("dravelUserName"), "Ada");
    ASSERT_TRUE(must(Query::id("settings.writing.name")).clear());
    EXPECT_EQ(settings().userName().get(), "");
    EXPECT_EQ(defaults.string("dravelUserName"), "");

    // The languages editor shows without a heading of its own.
    auto languages = must(Query{.text = std::string("Add a language, e.g. German")});
    ASSERT_TRUE(languages.type("Italian,"));
    EXPECT_EQ(settings().responseLanguages().get(), (std::vector<std::string>{"English", "Italian"}));
}

// Rows of a pane never overlap, however their descriptions wrap.
TEST_F(WritingPaneViewTest, RowsOfTheGeneralAndWritingPanesDoNotOverlap) {
    settings().setSuppressCompletionsOnTypo(true);
    for (auto pane : {SettingsCategory::general, SettingsCategory::writing}) {
        open(pane);
        std::vector<std::pair<SettingsItem, Rect>> rows;
        for (SettingsItem item : allSettingsItems()) {
            if (category(item) != pane) continue;
            auto row = find(Query::id(settingsItemRowIdentifier(item)));
            if (!row) continue;
            rows.push_back({item, row->frame()});
            // Every line of the row's texts is laid out inside the row.
            for (const auto& text : row->findAll(Query::ofKind(NodeKind::text))) {
                if (text.frame().isNull()) continue;  // a picker's options, not laid out
                EXPECT_FALSE(text.isTruncated()) << title(item) << ": " << text.text();
                EXPECT_LE(text.frame().maxY(), row->frame().maxY() + 0.5) << title(item) << ": " << text.text();
            }
        }
        ASSERT_GE(rows.size(), 5u);
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = i + 1; j < rows.size(); ++j) {
                const Rect a = rows[i].second, b = rows[j].second;
                const bool overlap = a.minY() < b.maxY() - 0.5 && b.minY() < a.maxY() - 0.5;
                EXPECT_FALSE(overlap) << title(rows[i].first) << " and " << title(rows[j].first);
            }
    }
}

TEST_F(WritingPaneViewTest, PanesRenderInLightAndDark) {
    settings().setSuppressCompletionsOnTypo(true);
    settings().setLengthChoice(SuggestionLengthChoice::custom());
    settings().setResponseLanguages({"English", "German"});
    open();
    Renderer renderer(ui);
    const std::filesystem::path dir = DRAVEL_UI_SAMPLE_DIR;
    std::filesystem::create_directories(dir);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        for (auto c : {SettingsCategory::general, SettingsCategory::writing}) {
            ASSERT_TRUE(must(Query::id("settings.category." + std::string(rawValue(c)))).click());
            ui.flush();
            for (double scroll : {0.0, 700.0, 1400.0}) {
                auto page = must(Query::id("settings.pane." + std::string(rawValue(c)))).find(
                    Query::ofKind(NodeKind::scrollView));
                ASSERT_TRUE(page);
                ASSERT_TRUE(page->scroll({0, scroll}));
                auto bitmap = renderer.drawWindow(window());
                ASSERT_TRUE(bitmap);
                const auto name = "settings-" + std::string(rawValue(c)) + "-" +
                                  std::to_string(static_cast<int>(scroll)) +
                                  (scheme == ColorScheme::dark ? "-dark.png" : "-light.png");
                ASSERT_TRUE(renderer.writePNG(*bitmap, dir / name));
            }
        }
    }
}

}  // namespace
}  // namespace dravel
