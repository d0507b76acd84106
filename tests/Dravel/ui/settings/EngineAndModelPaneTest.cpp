// The Engine & Model pane as a whole: the engine menu, the Apple
// Intelligence section, the power section, the pane's callout and the
// search of its items, through the settings window of the whole application.

#include "tests/Dravel/ui/settings/EnginePaneFixture.h"

#include "Dravel/engines/FoundationModelAvailabilityService.h"
#include "Dravel/ui/settings/SettingsItemAnchor.h"

#include "Platform/ui/Renderer.h"

#include <algorithm>

namespace dravel {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;

class EngineAndModelPaneTest : public EnginePaneFixture {
protected:
    fs::path modelsFolder() { return env().modelDownloadManager().runtimeDirectoryURL(); }
    // Two model files the runtime lists (no model is loaded).
    void addModelFiles() {
        writeFile(modelsFolder() / "alpha.gguf", "GGUF");
        writeFile(modelsFolder() / "beta.gguf", "GGUF");
        env().runtimeManager().refreshAvailableModels();
    }
    void setAppleIntelligenceAvailable(bool available) {
        auto& service = env().foundationModelAvailabilityService();
        static_cast<UnsupportedAvailabilityProvider&>(service.provider()).currentState =
            available ? FoundationModelAvailabilityState::available()
                      : FoundationModelAvailabilityState::unavailable(UnsupportedAvailabilityProvider::kMessage);
        service.refresh();
        ui.flush();
    }
    bool calloutSays(const std::string& message) {
        for (const auto& callout : inspect.findAll(window(), Query::id("settings.callout")))
            if (callout.find(Query::withText(message))) return true;
        return false;
    }
    NodeRef switchNamed(const std::string& title) {
        return must(Query{.text = title, .role = Role::switchControl});
    }
    bool highlighted(SettingsItem item) {
        auto h = find(Query::id(settingsItemHighlightIdentifier(item)));
        return h && h->opacity() > 0.5;
    }
};

TEST_F(EngineAndModelPaneTest, EngineMenuAndAppleIntelligenceFollowTheAvailability) {
    openPane();
    const std::string reason = UnsupportedAvailabilityProvider::kMessage;
    auto engine = control("Engine", NodeKind::picker);
    EXPECT_EQ(engine.options(),
              (std::vector<std::string>{"Apple Intelligence (Unavailable)", "Open Source", "Local Endpoint"}));
    (void)engine.pick("Apple Intelligence (Unavailable)");
    EXPECT_EQ(settings().selectedEngine().get(), SuggestionEngineKind::llamaOpenSource);
    EXPECT_EQ(control("Engine", NodeKind::picker).text(), "Open Source");

    // Stored anyway: the reason is the callout and the availability row, in orange.
    settings().setSelectedEngine(SuggestionEngineKind::appleIntelligence);
    ui.flush();
    EXPECT_TRUE(calloutSays(reason));
    auto availability = id("settings.engine.appleIntelligence.availability");
    EXPECT_EQ(availability.text(), reason);
    EXPECT_EQ(availability.foreground(), resolve(Color::orange(), ColorScheme::light));
    // No models and the fallback on: the orange note; off: three rows, no note.
    const std::string noModels = "No downloaded models were found, so there is nothing to fall back to. Switch the "
                                 "engine to Open Source to download one.";
    settings().setAppleLanguageFallbackEnabled(true);
    ui.flush();
    EXPECT_TRUE(shows(noModels));
    ASSERT_TRUE(switchNamed("Fall Back to Open Source Model").toggle());
    EXPECT_FALSE(settings().isAppleLanguageFallbackEnabled().get());
    EXPECT_FALSE(shows(noModels));
    EXPECT_FALSE(switchNamed("Keep Fallback Model Loaded").isEnabled());

    // With models the fallback picker names the selected one; nothing else is chosen for the user.
    ASSERT_TRUE(switchNamed("Fall Back to Open Source Model").toggle());
    addModelFiles();
    ui.flush();
    auto fallback = control("Fallback Model", NodeKind::picker);
    EXPECT_EQ(fallback.text(), *env().runtimeModel().selectedModelFilename().get());
    ASSERT_TRUE(fallback.pick("beta.gguf"));
    EXPECT_EQ(env().runtimeModel().selectedModelFilename().get(), std::optional<std::string>("beta.gguf"));
    EXPECT_EQ(env().runtimeModel().state().get().kind, RuntimeBootstrapState::Kind::idle);  // recorded, not loaded

    setAppleIntelligenceAvailable(true);
    EXPECT_EQ(control("Engine", NodeKind::picker).text(), "Apple Intelligence");
    EXPECT_EQ(id("settings.engine.appleIntelligence.availability").text(), "Apple Intelligence is available.");
    EXPECT_FALSE(find(Query::id("settings.callout")));
}

TEST_F(EngineAndModelPaneTest, PowerPickersSeedOfferEveryEngineAndShowNone) {
    launch();
    addModelFiles();
    settings().setOpenAICompatibleModelName("served-elsewhere");
    openPane();
    // Opening the pane stored the engine and its model for both power sources.
    for (bool pluggedIn : {false, true})
        EXPECT_EQ(settings().powerProfile(pluggedIn), PowerProfile{PowerProfile::Llama{"alpha.gguf"}});
    EXPECT_FALSE(find(Query{.text = std::string("On Battery"), .kind = NodeKind::picker}));

    ASSERT_TRUE(switchNamed("Switch Based on Power Source").toggle());
    auto battery = control("On Battery", NodeKind::picker);
    EXPECT_EQ(battery.options(),
              (std::vector<std::string>{"alpha.gguf", "beta.gguf", "Endpoint \u00B7 served-elsewhere"}));
    EXPECT_EQ(battery.text(), "alpha.gguf");
    EXPECT_FALSE(control("Selected Model", NodeKind::picker).isEnabled());

    ASSERT_TRUE(battery.pick("Endpoint \u00B7 served-elsewhere"));
    EXPECT_EQ(settings().batteryEngine().get(), SuggestionEngineKind::openAICompatible);
    EXPECT_EQ(settings().batteryEndpointModelName().get(), "served-elsewhere");
    EXPECT_EQ(settings().batteryModelFilename().get(), "alpha.gguf");
    EXPECT_EQ(settings().pluggedInEngine().get(), SuggestionEngineKind::llamaOpenSource);

    // A choice that matches no option shows "None" and is left as stored.
    settings().setEngine(SuggestionEngineKind::appleIntelligence, true);
    settings().setModelFilename("deleted.gguf", false);
    settings().setEngine(SuggestionEngineKind::llamaOpenSource, false);
    ui.flush();
    for (const char* title : {"On Battery", "Plugged In"}) {
        auto picker = control(title, NodeKind::picker);
        EXPECT_EQ(picker.text(), "None") << title;
        EXPECT_EQ(picker.options().front(), "None") << title;
    }
    EXPECT_EQ(settings().pluggedInEngine().get(), SuggestionEngineKind::appleIntelligence);
    EXPECT_EQ(settings().batteryModelFilename().get(), "deleted.gguf");

    // Switching off hides the pickers and keeps both profiles.
    ASSERT_TRUE(switchNamed("Switch Based on Power Source").toggle());
    EXPECT_FALSE(find(Query{.text = std::string("On Battery"), .kind = NodeKind::picker}));
    EXPECT_EQ(settings().batteryModelFilename().get(), "deleted.gguf");
    EXPECT_TRUE(control("Selected Model", NodeKind::picker).isEnabled());
    ASSERT_TRUE(switchNamed("Pause in Low Power Mode").toggle());
    EXPECT_EQ(defaults.boolValue("dravelLowPowerModeAutoDisableEnabled"),
              settings().isLowPowerModeAutoDisableEnabled().get());
}

// Every item of the pane's category is found from the sidebar and its row,
// shown for the engine that has it, is highlighted.
TEST_F(EngineAndModelPaneTest, SearchFindsEveryItemsRow) {
    launch();
    addModelFiles();
    writeFile(home / ".lmstudio" / "models" / "studio.gguf", "GGUF");
    settings().setPowerBasedModelSwitchingEnabled(true);
    openPane();
    auto engineFor = [](SettingsItem item) {
        switch (item) {
            case SettingsItem::appleIntelligenceAvailability:
            case SettingsItem::appleLanguageFallback:
            case SettingsItem::keepFallbackModelLoaded:
            case SettingsItem::appleLanguageFallbackModel: return SuggestionEngineKind::appleIntelligence;
            case SettingsItem::endpointBaseURL:
            case SettingsItem::endpointAPIMode:
            case SettingsItem::endpointAPIKey:
            case SettingsItem::endpointStatus:
            case SettingsItem::endpointModel: return SuggestionEngineKind::openAICompatible;
            default: return SuggestionEngineKind::llamaOpenSource;
        }
    };
    int checked = 0;
    for (SettingsItem item : allSettingsItems()) {
        if (category(item) != SettingsCategory::engineAndModel) continue;
        ++checked;
        settings().setSelectedEngine(engineFor(item));
        ui.flush();
        auto field = must(Query::id("settings.sidebar.search"));
        ASSERT_TRUE(field.clear());
        ASSERT_TRUE(field.type(std::string(title(item))));
        ASSERT_TRUE(field.submit());
        EXPECT_TRUE(find(Query::id("settings.pane.engineAndModel"))) << title(item);
        EXPECT_TRUE(highlighted(item)) << title(item);
    }
    EXPECT_GT(checked, 0);
}

TEST_F(EngineAndModelPaneTest, RendersInLightAndDark) {
    launch();
    addModelFiles();
    writeFile(home / ".lmstudio" / "models" / "studio.gguf", "GGUF");
    settings().setPowerBasedModelSwitchingEnabled(true);
    openPane();
    Renderer renderer(ui);
    const fs::path dir = DRAVEL_UI_SAMPLE_DIR;
    fs::create_directories(dir);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        for (auto engine : kAllSuggestionEngineKinds) {
            // The endpoint connects to the default address on this machine;
            // the network address is only typed, so nothing leaves the machine.
            settings().setOpenAICompatibleBaseURL("http://127.0.0.1:11434/v1");
            settings().setSelectedEngine(engine);
            ui.flush();
            if (engine == SuggestionEngineKind::openAICompatible) {
                auto& connection = env().connectionModel();
                ASSERT_TRUE(pumpUntil([&] {
                    const auto kind = connection.phase().get().kind;
                    return kind == OpenAICompatibleConnectionModel::Phase::Kind::failed ||
                           kind == OpenAICompatibleConnectionModel::Phase::Kind::ready;
                }));
                auto address = id("settings.engine.endpoint.url");
                ASSERT_TRUE(address.clear());
                ASSERT_TRUE(address.type("http://192.168.1.20:11434"));
                auto key = id("settings.engine.endpoint.key");
                ASSERT_TRUE(key.clear());
                ASSERT_TRUE(key.type("sk-local"));
            }
            for (double scroll : {0.0, 700.0, 1400.0}) {
                auto page = id("settings.pane.engineAndModel").find(Query::ofKind(NodeKind::scrollView));
                ASSERT_TRUE(page);
                ASSERT_TRUE(page->scroll({0, scroll}));
                auto bitmap = renderer.drawWindow(window());
                ASSERT_TRUE(bitmap);
                ASSERT_TRUE(renderer.writePNG(
                    *bitmap, dir / ("settings-engine-" + std::string(rawValue(engine)) + "-" +
                                    std::to_string(static_cast<int>(scroll)) +
                                    (scheme == ColorScheme::dark ? "-dark.png" : "-light.png"))));
            }
        }
    }
}

}  // namespace
}  // namespace dravel
