#include "AppScenarioFixture.h"

#include <nlohmann/json.hpp>

using namespace dravel;
using namespace dravel::scenario;

namespace {

// Ghost text in hosts that report their caret differently: it appears inline
// right of the caret where the caret is trusted, or as the popup card where
// it is not, and either way pixels on screen change near the caret.
class HostGeometryScenario : public AppScenario {
protected:
    struct Scene {
        std::string name;
        sim::SimApplication* app = nullptr;
        sim::SimElement* input = nullptr;
        // A static-text run that mirrors the input's text, kept in step.
        sim::SimElement* run = nullptr;
    };

    void typeInto(Scene& scene, std::string_view text) {
        for (char c : text) {
            keyboard.typeText(std::string(1, c));
            if (scene.run) {
                const auto value = scene.input->valueUTF8();
                scene.run->setValue(value);
                scene.run->runRange = TextRange{0, static_cast<long>(sim::toUTF16(value).size())};
            }
            advance(60);
        }
    }

    // Shows `suggestion` after typing and checks where its ink landed.
    void expectGhostTextOnScreen(Scene& scene, std::string_view typed, const std::string& suggestion) {
        SCOPED_TRACE(scene.name);
        focus(*scene.app, *scene.input);
        const auto before = engine.requests.size();
        typeInto(scene, typed);
        const auto wanted = scene.input->valueUTF8();
        auto current = [&] {
            auto last = engine.last();
            return engine.requests.size() > before && !last->finished && !last->cancellation.isCancelled() &&
                   last->request.context.precedingText == wanted;
        };
        for (int waited = 0; waited < 4000 && !current(); waited += 20) advance(20);
        ASSERT_TRUE(current()) << "no request; phase " << ::testing::PrintToString(phase()) << " " << hideReason();
        const auto blank = composeScreen();
        engine.completeLast(suggestion);
        // Pixel reads of the host run on the background executor.
        for (int i = 0; i < 40; ++i) {
            advance(25);
            runLoop.runUntil([] { return false; }, std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(overlay().isVisible()) << hideReason();
        EXPECT_EQ(ghostText(), suggestion);
        const auto shown = composeScreen();
        saveArtifact(shown, "host-" + scene.name + ".png");
        const auto& visible = *overlay().visibleValue();
        const auto caret = visible.geometry.caretRect;
        if (visible.mode.isInline()) {
            EXPECT_GT(changedPixels(blank, shown, rightOfCaret(caret)), 20) << "inline ink right of the caret";
            const int firstInk = firstChangedColumn(blank, shown, rightOfCaret(caret));
            EXPECT_LE(firstInk, static_cast<int>(caret.maxX()) + 8) << "ghost text starts at the caret";
        } else {
            // The card sits by the field, not as ghost text on the caret line.
            EXPECT_EQ(changedPixels(blank, shown, rightOfCaret(caret)), 0);
            const auto frame = scene.input->window()->frame.value();
            PixelBox window{static_cast<int>(frame.minX()), static_cast<int>(frame.minY()),
                            static_cast<int>(frame.maxX()), static_cast<int>(frame.maxY())};
            EXPECT_GT(changedPixels(blank, shown, window), 200) << "card inside the host window";
        }
        lastMode = visible.mode;
    }

    Scene textAreaHost(const std::string& name, sim::HostProfile profile, const std::string& bundle,
                       sim::CaretBoundsQuirk quirk, double pointSize = 13) {
        Scene scene;
        scene.name = name;
        scene.app = &desktop.launch({bundle, name, profile});
        auto& window = scene.app->addWindow("Document", Rect(100, 100, 800, 600));
        scene.input = &window.addText("AXTextArea", Rect(120, 140, 760, 400), "", TextRange{0, 0});
        scene.input->text->caretBounds = quirk;
        scene.input->text->font.pointSize = pointSize;
        return scene;
    }

    CompletionRenderMode lastMode;
};

TEST_F(HostGeometryScenario, ExactCaretBoundsShowInlineGhostText) {
    launch();
    auto scene = textAreaHost("exact", sim::HostProfile::standard(), "com.example.exact", sim::CaretBoundsQuirk::normal);
    expectGhostTextOnScreen(scene, "Plans for", " the weekend");
    EXPECT_TRUE(lastMode.isInline()) << lastMode.toString();
}

TEST_F(HostGeometryScenario, MissingCaretBoundsStillShowTheSuggestionNearTheCaret) {
    launch();
    auto scene = textAreaHost("missing-bounds", sim::HostProfile::standard(), "com.example.nobounds",
                              sim::CaretBoundsQuirk::missing);
    expectGhostTextOnScreen(scene, "Plans for", " the weekend");
}

TEST_F(HostGeometryScenario, StaticTextRunsShowTheSuggestion) {
    launch();
    Scene scene;
    scene.name = "static-text";
    scene.app = &desktop.launch({"com.example.notes", "Notes", sim::HostProfile::standard()});
    auto& window = scene.app->addWindow("Note", Rect(100, 100, 800, 600));
    auto loaded = desktop.load(window, nlohmann::json::parse(R"({
        "role": "AXTextArea", "frame": [120, 140, 760, 400], "value": "Notes", "selection": [5, 0],
        "textMarkers": true, "rangeAttributes": false,
        "children": [{"role": "AXStaticText", "frame": [124, 143, 700, 17], "runRange": [0, 5], "value": "Notes"}]})"));
    ASSERT_TRUE(loaded) << loaded.error();
    scene.input = *loaded;
    scene.run = scene.input->children().front().get();
    expectGhostTextOnScreen(scene, " for the", " weekend trip");
}

TEST_F(HostGeometryScenario, ChromiumHostShowsTheSuggestionAfterTheAccessibilitySwitch) {
    launch();
    Scene scene;
    scene.name = "chromium";
    scene.app = &desktop.launch({"com.google.Chrome", "Google Chrome", sim::HostProfile::chromium()});
    auto& window = scene.app->addWindow("Compose - Mail", Rect(100, 100, 900, 650));
    auto loaded = desktop.load(window, nlohmann::json::parse(R"({
        "role": "AXWebArea", "frame": [100, 160, 900, 590], "url": "https://mail.example/compose",
        "children": [{"role": "AXTextArea", "frame": [140, 220, 700, 300], "value": "", "selection": [0, 0]}]})"));
    ASSERT_TRUE(loaded) << loaded.error();
    scene.input = (*loaded)->children().front().get();
    expectGhostTextOnScreen(scene, "Plans for", " the weekend");
    EXPECT_TRUE(scene.app->manualAccessibility || scene.app->enhancedUserInterface);
}

TEST_F(HostGeometryScenario, LargeTextHostShowsTheSuggestionAtTheCaret) {
    launch();
    auto scene = textAreaHost("large-text", sim::HostProfile::standard(), "com.example.zoomed",
                              sim::CaretBoundsQuirk::normal, 28);
    expectGhostTextOnScreen(scene, "Plans for", " the weekend");
    ASSERT_TRUE(overlay().isVisible());
    const auto caret = overlay().visibleValue()->geometry.caretRect;
    EXPECT_GT(caret.height(), 24) << "the caret spans the large line";
}

}  // namespace
