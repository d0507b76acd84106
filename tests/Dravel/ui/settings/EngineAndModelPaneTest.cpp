// The Engine & Model pane as a whole: the engine menu, the Apple
// Intelligence section, the power section and the pane's callout, through
// the settings window of the whole application.

#include "tests/Dravel/ui/settings/EnginePaneFixture.h"

#include "Dravel/ui/settings/SettingsItemAnchor.h"

#include "Platform/ui/Renderer.h"

namespace dravel {
namespace {

using namespace platform::ui;

class EngineAndModelPaneTest : public EnginePaneFixture {};

TEST_F(EngineAndModelPaneTest, RendersInLightAndDark) {
    openPane();
    Renderer renderer(ui);
    const std::filesystem::path dir = DRAVEL_UI_SAMPLE_DIR;
    std::filesystem::create_directories(dir);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        for (auto engine : kAllSuggestionEngineKinds) {
            settings().setSelectedEngine(engine);
            ui.flush();
            auto bitmap = renderer.drawWindow(window());
            ASSERT_TRUE(bitmap);
            ASSERT_TRUE(renderer.writePNG(*bitmap, dir / ("settings-engine-" + std::string(rawValue(engine)) +
                                                          (scheme == ColorScheme::dark ? "-dark.png" : "-light.png"))));
        }
    }
}

}  // namespace
}  // namespace dravel
