#include "Dravel/app/DravelAppEnvironment.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/ui/settings/AppsPaneView.h"
#include "tests/Dravel/ui/settings/SettingsWindowFixture.h"

#include "Platform/ui/OpenPanel.h"

#include <filesystem>
#include <fstream>

namespace dravel {
namespace {

using namespace platform::ui;
namespace fs = std::filesystem;

// The Apps pane with applications running on the simulated desktop and
// application bundles on disk for the open panel.
class AppsPaneTest : public SettingsWindowFixture {
protected:
    void SetUp() override {
        SettingsWindowFixture::SetUp();
        bundles = fs::temp_directory_path() / ("dravel-apps-pane-" + std::to_string(::getpid()));
        fs::remove_all(bundles);
        fs::create_directories(bundles);
    }
    void TearDown() override {
        SettingsWindowFixture::TearDown();
        fs::remove_all(bundles);
    }
    sim::SimApplication& launch(const std::string& id, const std::string& name,
                                platform::ApplicationActivationPolicy policy =
                                    platform::ApplicationActivationPolicy::regular) {
        return world.desktop().launch({.bundleIdentifier = id, .name = name, .activationPolicy = policy});
    }
    void showPane() {
        open();
        ASSERT_TRUE(pick(SettingsCategory::apps));
    }
    // The identifiers of the offered applications, in order.
    std::vector<std::string> offered() {
        std::vector<std::string> ids;
        for (const NodeRef& b : inspect.findAll(window(), Query::withRole(Role::button))) {
            const std::string id = b.identifier();
            if (id.starts_with("settings.apps.suggestion.")) ids.push_back(id.substr(25));
        }
        return ids;
    }
    std::vector<std::string> disabledIdentifiers() {
        std::vector<std::string> ids;
        for (const auto& rule : settings().disabledAppRules().get()) ids.push_back(rule.bundleIdentifier);
        return ids;
    }
    fs::path bundle(const std::string& file, const nlohmann::json& info) {
        const fs::path location = bundles / (file + ".app");
        fs::create_directories(location / "Contents");
        std::ofstream(location / "Contents" / "Info.json") << info.dump();
        return location;
    }
    // The panel answers with these bundles (or is cancelled).
    void panelAnswers(std::vector<fs::path> urls, bool confirmed = true) {
        delegate->environment().openPanel().setResponder([urls, confirmed](const OpenPanelConfiguration&) {
            return OpenPanelResult{confirmed, urls};
        });
    }
    const Node* iconOf(const std::string& identifier) {
        auto found = must(Query::id(identifier)).find(Query::ofKind(NodeKind::image));
        return found ? found->node() : nullptr;
    }

    fs::path bundles;
};

TEST_F(AppsPaneTest, OffersRegularRunningAppsOncePerIdentifierByNameAtMostEight) {
    const char* names[] = {"Notes", "Zed", "Calendar", "Mail", "Books", "Photos", "Safari", "Arc", "Keynote", "Xcode"};
    for (const char* n : names) launch(std::string("com.example.") + n, n);
    launch("com.example.Notes", "Notes");                                               // a second instance
    launch("com.example.Helper", "Helper", platform::ApplicationActivationPolicy::accessory);
    launch("com.example.Agent", "Agent", platform::ApplicationActivationPolicy::prohibited);
    launch("com.dravel.app", "Dravel");                                                // the program itself
    launch("", "No Identifier");
    showPane();
    const std::vector<std::string> firstEight{"com.example.Arc",   "com.example.Books", "com.example.Calendar",
                                              "com.example.Keynote", "com.example.Mail", "com.example.Notes",
                                              "com.example.Photos", "com.example.Safari"};
    EXPECT_EQ(offered(), firstEight);
    // Each offer shows the application's own icon from the workspace.
    const auto running = world.services(4242).workspace.runningApplications();
    const auto books = std::find_if(running.begin(), running.end(),
                                    [](const auto& a) { return a.bundleIdentifier == "com.example.Books"; });
    ASSERT_NE(books, running.end());
    ASSERT_TRUE(books->icon);
    EXPECT_EQ(iconOf("settings.apps.suggestion.com.example.Books")->bitmap, books->icon);

    // Disabled applications leave the offers after the cut to eight.
    settings().addDisabledApplication("com.example.Arc", "Arc");
    settings().addDisabledApplication("com.example.Mail", "Mail");
    ui.flush();
    EXPECT_EQ(offered().size(), 6u);
}

TEST_F(AppsPaneTest, ClickingAnOfferDisablesTheAppAndTheLastOneTakesTheSection) {
    launch("com.example.Notes", "Notes");
    launch("com.example.Safari", "Safari");
    showPane();
    EXPECT_TRUE(find(Query::id("settings.apps.disabled.empty")));
    ASSERT_TRUE(must(Query::id("settings.apps.suggestion.com.example.Notes")).click());
    ui.flush();
    EXPECT_EQ(disabledIdentifiers(), std::vector<std::string>{"com.example.Notes"});
    EXPECT_TRUE(find(Query::id("settings.apps.disabled.com.example.Notes")));
    EXPECT_FALSE(find(Query::id("settings.apps.disabled.empty")));
    EXPECT_EQ(offered(), std::vector<std::string>{"com.example.Safari"});
    EXPECT_TRUE(find(Query::withText("Suggestions")));
    ASSERT_TRUE(must(Query::id("settings.apps.suggestion.com.example.Safari")).click());
    ui.flush();
    EXPECT_TRUE(offered().empty());
    EXPECT_FALSE(find(Query::withText("Currently running apps you can disable with one click.")));

    // Removing the rules brings the offers and the empty text back.
    for (const char* id : {"com.example.Notes", "com.example.Safari"}) {
        ASSERT_TRUE(must(Query::id(std::string("settings.apps.disabled.") + id + ".remove")).click());
        ui.flush();
    }
    EXPECT_TRUE(disabledIdentifiers().empty());
    EXPECT_TRUE(find(Query::id("settings.apps.disabled.empty")));
    EXPECT_EQ(offered().size(), 2u);
}

TEST_F(AppsPaneTest, AddAppDisablesTheChosenBundlesAndSkipsUnreadableOnes) {
    settings().addDisabledApplication("com.example.Editor", "Old Name");
    showPane();
    const fs::path editor = bundle("Editor", {{"CFBundleIdentifier", "com.example.Editor"}, {"CFBundleName", "Editor"}});
    const fs::path launcher = bundle("Launcher", {{"CFBundleIdentifier", " com.example.Launcher "}});
    const fs::path broken = bundles / "Broken.app";
    fs::create_directories(broken);

    panelAnswers({editor, broken, launcher}, false);
    ASSERT_TRUE(must(Query::id("settings.apps.disabled.add")).click());
    ui.flush();
    EXPECT_EQ(disabledIdentifiers(), std::vector<std::string>{"com.example.Editor"});

    panelAnswers({editor, broken, launcher});
    ASSERT_TRUE(must(Query::id("settings.apps.disabled.add")).click());
    ui.flush();
    const auto& panel = delegate->environment().openPanel().lastConfiguration();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->prompt, "Disable");
    EXPECT_EQ(panel->message, "Choose apps where Dravel should not autocomplete.");
    EXPECT_EQ(panel->directory, fs::path("/Applications"));
    EXPECT_TRUE(panel->allowsMultipleSelection);
    EXPECT_FALSE(panel->canChooseDirectories);
    const auto& rules = settings().disabledAppRules().get();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].bundleIdentifier, "com.example.Editor");
    EXPECT_EQ(rules[0].displayName, "Editor");
    EXPECT_EQ(rules[1].bundleIdentifier, "com.example.Launcher");
    EXPECT_EQ(rules[1].displayName, "Launcher");
    EXPECT_TRUE(defaults.contains("dravelDisabledAppRules"));
    // Neither is installed: both show the generic application icon.
    EXPECT_EQ(iconOf("settings.apps.disabled.com.example.Editor")->bitmap,
              world.services(4242).workspace.genericApplicationIcon());
}

TEST_F(AppsPaneTest, TerminalsToggleWritesItsSetting) {
    showPane();
    auto toggle = must(Query{.text = std::string("Suggest in Integrated Terminals"), .role = Role::switchControl});
    EXPECT_FALSE(toggle.isOn());
    ASSERT_TRUE(toggle.toggle());
    ui.flush();
    EXPECT_TRUE(settings().suggestInIntegratedTerminals().get());
    EXPECT_TRUE(defaults.boolValue("dravelSuggestInIntegratedTerminals"));
    EXPECT_TRUE(must(Query{.text = std::string("Suggest in Integrated Terminals"), .role = Role::switchControl}).isOn());
}

}  // namespace
}  // namespace dravel
