#include "Dravel/ui/settings/AboutPaneView.h"
#include "Dravel/ui/settings/AcknowledgementsView.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/KeyEquivalents.h"
#include "tests/Platform/ui/UITestSupport.h"

namespace dravel {
namespace {

using namespace platform::ui;

class AboutPaneTest : public SettingsWindowFixture {
protected:
    void SetUp() override {
        SettingsWindowFixture::SetUp();
        open();
        ASSERT_TRUE(pick(SettingsCategory::about));
    }
    Window* sheet() {
        for (Window* w : ui.windows().all())
            if (w->sheetParent() == &window() && w->isVisible()) return w;
        return nullptr;
    }
};

TEST(AboutPaneVersionTextTest, NamesTheVersionAndADifferentBuild) {
    struct Case { std::optional<std::string> version, build; const char* text; };
    for (const Case& c : {Case{"1.4", "1.4", "Version 1.4"}, Case{"1.4", std::nullopt, "Version 1.4"},
                          Case{"1.4", "212", "Version 1.4 (212)"}, Case{std::nullopt, "212", "Build 212"},
                          Case{std::nullopt, std::nullopt, "Unknown version"}})
        EXPECT_EQ(AboutPaneView::versionText(c.version, c.build), c.text);
}

// This build has no update feed: the check is disabled and says why.
TEST_F(AboutPaneTest, CheckForUpdatesIsDisabledWithItsReasonWhileTheUpdaterIsNotRunning) {
    ASSERT_FALSE(delegate->environment().appUpdateManager().isStarted());
    auto check = must(Query::id("settings.about.check-for-updates"));
    EXPECT_FALSE(check.isEnabled());
    EXPECT_EQ(check.helpText(), "Updates are unavailable: this build has no update feed configured.");
    EXPECT_FALSE(check.click());
}

TEST_F(AboutPaneTest, ShowsTheIdentityLinksAndTheDataFolder) {
    EXPECT_TRUE(find(Query::withText("Dravel")));
    EXPECT_EQ(must(Query::id("settings.about.version")).text(),
              AboutPaneView::versionText(platform::BundleInfo::main().shortVersion,
                                         platform::BundleInfo::main().buildNumber));
    const std::string uninstall = row(SettingsItem::uninstall).text();
    EXPECT_TRUE(uninstall.starts_with("Remove Dravel from Applications. To fully clean up model data, delete "));
    EXPECT_TRUE(uninstall.ends_with("Application Support/Dravel.")) << uninstall;
    for (const char* title : {"GitHub Repository", "Wiki & Contributor Guide"}) EXPECT_TRUE(find(Query::withText(title)));
    ASSERT_TRUE(must(Query::id("settings.about.support")).click());
    ui.flush();
    EXPECT_EQ(ui.openedURLs().back(), std::string(AboutPaneView::donationAddress));
}

TEST_F(AboutPaneTest, AcknowledgementsOpenAsASheetThatReturnCloses) {
    ASSERT_FALSE(sheet());
    ASSERT_TRUE(must(Query::id("settings.about.acknowledgements")).click());
    ui.flush();
    Window* s = sheet();
    ASSERT_TRUE(s);
    for (const AcknowledgementEntry& e : AcknowledgementsView::entries()) {
        EXPECT_TRUE(inspect.find(*s, Query::withText(e.name))) << e.name;
        EXPECT_TRUE(inspect.find(*s, Query::id("acknowledgements.link." + e.name))) << e.name;
    }
    ASSERT_TRUE(inspect.find(*s, Query::id("acknowledgements.link.llama.cpp"))->click());
    ui.flush();
    EXPECT_EQ(ui.openedURLs().back(), "https://github.com/ggml-org/llama.cpp");
    ASSERT_TRUE(performKeyEquivalent(*s, "\r", 0));
    ui.flush();
    EXPECT_FALSE(sheet());
}

class AcknowledgementRowTest : public platform::ui::testing::UITestBase {};

TEST_F(AcknowledgementRowTest, AnAddressThatDoesNotParseShowsNoLink) {
    for (const auto& [url, linked] : {std::pair{"https://example.org/project", true}, std::pair{"", false},
                                      std::pair{"http://[not-ipv6]/", false}}) {
        auto w = show(AcknowledgementRow{{"Project", "A summary.", url}}.body(), Rect(0, 0, 400, 100));
        EXPECT_EQ(inspect.find(*w, Query::id("acknowledgements.link.Project")).has_value(), linked) << url;
        EXPECT_TRUE(inspect.find(*w, Query::withText("Project")));
    }
}

}  // namespace
}  // namespace dravel
