#include "AppScenarioFixture.h"

#include "Platform/power/Power.h"
#include "tests/support/models/FakeGGUF.h"

#include <filesystem>
#include <fstream>

using namespace dravel;
using namespace dravel::scenario;

namespace {

// The whole application with two local models on disk, on a simulated
// machine whose power source the scenario plugs in and pulls out. With
// power-based switching on, the engine and model follow the source.
class PowerProfileScenario : public AppScenario {
protected:
    static constexpr const char* pluggedInModel = "a-plugged.gguf";
    static constexpr const char* batteryModel = "b-battery.gguf";
    static constexpr const char* endpointModel = "qwen-on-mains";

    void SetUp() override {
        AppScenario::SetUp();
        const auto folder = home / "data" / "Dravel" / "LlamaRuntime";
        std::filesystem::create_directories(folder);
        for (const char* name : {pluggedInModel, batteryModel}) {
            std::ofstream out(folder / name, std::ios::binary);
            out << dravel::testing::fakeGGUF(64 * 1024, name[0]);
        }
        launchWriter();
        launch();
    }

    void unplug() {
        world.power().setProvidingPowerSource(std::string(platform::kIOPMBatteryPowerKey));
        advance(100);
    }
    void plugIn() {
        world.power().setProvidingPowerSource(std::string(platform::kIOPMACPowerKey));
        advance(100);
    }
    SuggestionEngineKind engineInUse() { return settings().selectedEngine().get(); }
    std::optional<std::string> localModel() { return environment().runtimeModel().selectedModelFilename().get(); }
};

TEST_F(PowerProfileScenario, UnpluggingAndPluggingInSwitchTheEngineAndModel) {
    ASSERT_EQ(environment().runtimeModel().availableModels().get().size(), 2u);
    ASSERT_EQ(localModel(), std::optional<std::string>(pluggedInModel));
    settings().setSelectedEngine(SuggestionEngineKind::openAICompatible);
    settings().setEngine(SuggestionEngineKind::llamaOpenSource, false);
    settings().setModelFilename(batteryModel, false);
    settings().setEngine(SuggestionEngineKind::openAICompatible, true);
    settings().setEndpointModelName(endpointModel, true);
    advance(100);

    // Switching off: the choices are only kept.
    unplug();
    EXPECT_EQ(engineInUse(), SuggestionEngineKind::openAICompatible);
    EXPECT_EQ(localModel(), std::optional<std::string>(pluggedInModel));
    plugIn();

    // Switched on while on mains power: the plugged-in choice applies.
    settings().setPowerBasedModelSwitchingEnabled(true);
    advance(100);
    EXPECT_EQ(engineInUse(), SuggestionEngineKind::openAICompatible);
    EXPECT_EQ(settings().openAICompatibleModelName().get(), endpointModel);

    unplug();
    EXPECT_EQ(engineInUse(), SuggestionEngineKind::llamaOpenSource);
    EXPECT_EQ(localModel(), std::optional<std::string>(batteryModel));

    plugIn();
    EXPECT_EQ(engineInUse(), SuggestionEngineKind::openAICompatible);
    EXPECT_EQ(settings().openAICompatibleModelName().get(), endpointModel);

    // A battery choice of a model that is not on disk switches the engine
    // only.
    settings().setModelFilename("missing.gguf", false);
    unplug();
    EXPECT_EQ(engineInUse(), SuggestionEngineKind::llamaOpenSource);
    EXPECT_EQ(localModel(), std::optional<std::string>(batteryModel));
    plugIn();

    // Switched off again: the power source no longer decides.
    settings().setPowerBasedModelSwitchingEnabled(false);
    unplug();
    EXPECT_EQ(engineInUse(), SuggestionEngineKind::openAICompatible);
}

}  // namespace
