#include "Dravel/app/DravelAppEnvironment.h"
#include "Dravel/ui/settings/PermissionsPaneView.h"
#include "Dravel/ui/settings/SettingsPermissionRow.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/Style.h"
#include "tests/Platform/ui/UITestSupport.h"

namespace dravel {
namespace {

using namespace platform::ui;

class PermissionsPaneTest : public SettingsWindowFixture {
protected:
    void showPane() {
        open();
        ASSERT_TRUE(pick(SettingsCategory::permissions));
    }
    NodeRef status(const char* permission) {
        return must(Query::id(std::string("settings.permissions.") + permission + ".status"));
    }
    std::optional<NodeRef> grant(const char* permission) {
        return find(Query::id(std::string("settings.permissions.") + permission + ".grant"));
    }
    bool callout() { return find(Query::withText(PermissionsPaneView::missingCallout)).has_value(); }
};

TEST_F(PermissionsPaneTest, RowsShowEachGrantAndTheCalloutFollowsAccessibility) {
    struct Case { bool accessibility, screen; };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        world.permissions().setAccessibility(c.accessibility);
        world.permissions().screenRecording = c.screen;
        delegate->environment().permissionManager().refresh();
        showPane();
        EXPECT_EQ(callout(), !c.accessibility);
        for (auto [name, granted] : {std::pair{"accessibility", c.accessibility}, std::pair{"screenRecording", c.screen}}) {
            auto s = status(name);
            EXPECT_NE(s.find(Query::withText(granted ? "Granted" : "Needs Access")), std::nullopt) << name;
            EXPECT_EQ(s.find(Query::ofKind(NodeKind::text))->foreground(),
                      resolve(granted ? Color::green_() : Color::orange(), ColorScheme::light))
                << name;
            EXPECT_EQ(grant(name).has_value(), !granted) << name;
        }
    }
}

// Granting in System Settings and coming back updates the rows without
// reopening the pane.
TEST_F(PermissionsPaneTest, GrantAccessOpensTheSettingsPaneAndReturningShowsTheGrant) {
    world.permissions().setAccessibility(false);
    showPane();
    ASSERT_TRUE(grant("accessibility"));
    ASSERT_TRUE(grant("accessibility")->click());
    ui.flush();
    ASSERT_FALSE(ui.openedURLs().empty());
    EXPECT_EQ(ui.openedURLs().back(), systemSettingsURL(DravelPermissionKind::accessibility));

    world.permissions().setAccessibility(true);
    auto& other = world.desktop().launch({.bundleIdentifier = "com.apple.systempreferences", .name = "System Settings"});
    world.desktop().activate(other.processIdentifier());
    ui.flush();
    EXPECT_FALSE(grant("accessibility"));
    EXPECT_NE(status("accessibility").find(Query::withText("Granted")), std::nullopt);
    EXPECT_FALSE(callout());
}

class SettingsPermissionRowTest : public platform::ui::testing::UITestBase {};

// The button hands over its permission and its own frame on screen.
TEST_F(SettingsPermissionRowTest, GrantAccessPassesThePermissionAndTheButtonsScreenFrame) {
    std::vector<std::pair<DravelPermissionKind, platform::Rect>> requests;
    SettingsPermissionRow row{DravelPermissionKind::screenRecording, "Why.", false,
                              [&](DravelPermissionKind k, platform::Rect r) { requests.emplace_back(k, r); }};
    auto w = show(row.body(), Rect(100, 100, 500, 80));
    auto button = must(Query::id("settings.permissions.screenRecording.grant"));
    ASSERT_TRUE(button.click());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, DravelPermissionKind::screenRecording);
    EXPECT_EQ(requests[0].second, button.screenFrame());
    EXPECT_FALSE(requests[0].second.isNull());
}

}  // namespace
}  // namespace dravel
