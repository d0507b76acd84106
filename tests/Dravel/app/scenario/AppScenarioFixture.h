#pragma once

// The whole application over the simulated desktop, on a manual clock, with a
// writing application whose multi-line field has the focus. The engine chain
// is replaced by a scripted engine that the scenario answers itself.

#include "Dravel/app/AppDelegate.h"

#include "tests/Dravel/suggestion/coordinator_support/CoordinatorTestSupport.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/fonts/Bitmap.h"
#include "Platform/sim/SimWorld.h"
#include "Platform/ui/UIRuntime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace dravel {

// Readable failure messages for the coordinator's phase.
inline void PrintTo(const SuggestionPipelinePhase& phase, std::ostream* os) {
    static const char* const names[] = {"disabled", "idle", "debouncing", "generating", "ready", "failed"};
    *os << names[static_cast<int>(phase.kind)];
    if (phase.kind == SuggestionPipelinePhase::Kind::disabled) *os << "(" << phase.disabledReason << ")";
}

}  // namespace dravel

namespace dravel::scenario {

// macOS virtual key codes the scenarios press.
inline constexpr std::uint16_t kTabKey = 48;
inline constexpr std::uint16_t kBacktickKey = 50;
inline constexpr std::uint16_t kEscapeKey = 53;
inline constexpr std::uint16_t kBackspaceKey = 51;

// A region of a composed screen, in pixels.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class AppScenario : public ::testing::Test {
protected:
    AppScenario();
    ~AppScenario() override;

    void SetUp() override;
    void TearDown() override;

    // Builds and launches the application. `engineOverride` null leaves the
    // application's own engine chain in place.
    void launch(std::vector<std::string> arguments = {"Dravel"},
                std::map<std::string, std::string, std::less<>> extraEnvironment = {},
                bool useScriptedEngine = true);

    // The platform the application is launched on: the simulated desktop's
    // services, unless a scenario stands some of them in for its own.
    virtual platform::PlatformServices platformServices() { return world.services(4242); }
    // The simulated desktop's services with another keychain.
    platform::PlatformServices servicesWithKeychain(platform::Keychain& keychain) {
        auto s = world.services(4242);
        return platform::PlatformServices{
            s.accessibility, s.workspace, s.screens, s.events, s.pasteboard, s.inputSources, s.power,
            s.inlinePrediction, s.permissions, keychain, s.http, s.capture, s.spellChecker, s.languageRecognizer,
            s.textRecognizer, s.ui, s.processIdentifier, s.gpuRegistry, s.processes, s.openPanel};
    }

    // The writing application and its field; focused by `launchWriter`.
    sim::SimElement& launchWriter(const std::string& bundleIdentifier = "com.example.writer",
                                  const std::string& name = "Writer");
    void focus(sim::SimApplication& app, sim::SimElement& element);

    // The user's hands.
    void type(std::string_view text);
    // Returns whether this key (not the program's synthetic typing) reached
    // the host.
    bool press(std::uint16_t keyCode, std::string_view text = {});
    // Virtual time passes; timers and posted work run.
    void advance(int milliseconds);
    // Types, then lets the debounce pass until a request for the field's
    // whole text before the caret is in flight; earlier requests made while
    // typing must all have been cancelled.
    void typeAndWaitForRequest(std::string_view text);
    // Requests neither answered nor cancelled.
    std::size_t liveRequests() const;

    // What the scenario reads.
    std::string fieldValue() const;
    SuggestionCoordinator& coordinator();
    const SuggestionPipelinePhase& phase();
    const OverlayState& overlay();
    std::string ghostText();
    std::string hideReason();
    DravelAppEnvironment& environment() { return delegate->environment(); }
    SuggestionSettingsModel& settings() { return environment().suggestionSettings(); }

    // The screen as a user sees it (primary display, 1 pixel per point).
    platform::Bitmap composeScreen();
    // Writes the bitmap under the build folder's test artifacts.
    void saveArtifact(const platform::Bitmap& bitmap, const std::string& name);
    // The pixels of the caret's line right of the caret (global bottom-left
    // caret rectangle), clipped to the screen.
    PixelBox rightOfCaret(const Rect& caret, double width = 220) const;
    // Pixels in the box that differ clearly between the two bitmaps.
    static int changedPixels(const platform::Bitmap& before, const platform::Bitmap& after, const PixelBox& box);
    // The first column of the box where the bitmaps differ clearly; -1 when
    // none does.
    static int firstChangedColumn(const platform::Bitmap& before, const platform::Bitmap& after, const PixelBox& box);
    // Pixels in the box that are clearly not the background colour at its
    // left edge.
    static int inkPixels(const platform::Bitmap& bitmap, const PixelBox& box);

    // The stage names the coordinator logged since the scenario began.
    static std::vector<std::string> stagesLogged();
    static bool stageLogged(std::string_view stage);

    // The primary display, Accessibility granted, a manual clock.
    sim::SimWorld world;
    platform::ManualClock& clock = world.manualClock();
    platform::RunLoop& runLoop = world.runLoop();
    sim::SimDesktop& desktop = world.desktop();
    sim::SimKeyboard& keyboard = world.keyboard();
    platform::ui::UIRuntime& ui = world.ui();
    platform::InMemoryDefaults defaults;
    platform::InMemoryLoginItem loginItem;
    testing::ScriptedEngine engine;
    std::filesystem::path home;
    std::unique_ptr<AppDelegate> delegate;

    sim::SimApplication* writer = nullptr;
    sim::SimElement* field = nullptr;
    static constexpr double kScreenHeight = 900;
};

}  // namespace dravel::scenario
