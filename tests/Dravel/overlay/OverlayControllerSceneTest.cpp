// End to end on the simulated desktop: a host field with text, the overlay
// controller presenting a suggestion, and the composed screen captured to
// pixels. The ghost text must appear right after the field's text, on its
// baseline and in its face, or as a card where the rules say so.

#include <gtest/gtest.h>

#include <filesystem>

#include "Dravel/overlay/OverlayController.h"
#include "Dravel/overlay/SuggestionOverlayPresenter.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/typeface/HostPixelCapture.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/FontTextLayout.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimRenderer.h"
#include "Platform/sim/SimScreenCapture.h"
#include "Platform/sim/SimScreenComposer.h"

namespace dravel {
namespace {

using platform::Rect;
using Q = CaretGeometryQuality;
using MirrorReason = CompletionRenderMode::MirrorReason;

constexpr double kScreenHeight = 900;

class RecordingHandler final : public platform::BasicLogHandler {
public:
    RecordingHandler() : BasicLogHandler(platform::LogLevel::trace) {}
    void log(const platform::LogRecord& record) override { messages.push_back(record.message); }
    std::shared_ptr<platform::LogHandler> clone() const override { return std::make_shared<RecordingHandler>(*this); }
    std::vector<std::string> messages;
};

struct Scene {
    platform::ManualClock clock;
    platform::RunLoop loop{clock};
    platform::InMemoryDefaults defaults;
    SuggestionSettingsModel settings{SuggestionConfiguration::standard(), defaults, loop};
    platform::ui::UIRuntime runtime{loop};
    sim::SimDesktop desktop{clock};
    sim::SimScreenCapture capture{desktop};
    HostPixelCapture pixels{capture, desktop.screenList()};
    HostTypefaceResolver resolver{{.suggestionSettings = settings, .runLoop = loop}};
    HostTypefaceResolverAdapter typefaces{resolver};
    std::shared_ptr<RecordingHandler> log = std::make_shared<RecordingHandler>();
    std::unique_ptr<OverlayController> overlay;
    sim::SimElement* field = nullptr;
    std::vector<OverlayState> states;
    std::string family;
    double size;

    Scene(std::string role, std::string text, std::string fontFamily = "DejaVu Sans", double pointSize = 15,
          Rect frame = Rect(120, 140, 640, 28))
        : family(std::move(fontFamily)), size(pointSize) {
        desktop.setLayout(std::make_unique<sim::FontTextLayout>());
        desktop.setScreens({{Rect(0, 0, 1440, kScreenHeight), 1, 1}});
        runtime.windows().setScreenFrame(Rect(0, 0, 1440, kScreenHeight));
        auto& app = desktop.launch({"com.example.editor", "Editor", {}});
        auto& window = app.addWindow("Doc", Rect(100, 100, 700, 200));
        const auto n = static_cast<long>(sim::toUTF16(text).size());
        field = &window.addText(role, frame, text, platform::TextRange{n, 0});
        field->text->font.name = family;
        field->text->font.family = family;
        field->text->font.pointSize = size;
        desktop.focus(*field);
        overlay = std::make_unique<OverlayController>(
            OverlayController::Dependencies{
                .runtime = runtime,
                .suggestionSettings = settings,
                .typefaces = typefaces,
                .baselineCalibrator = nullptr,
                .capturer = [this](const Rect& r) -> std::expected<HostPixelCapture::Capture, std::string> {
                    auto c = pixels.capture(r);
                    if (!c) return std::unexpected(c.error().description());
                    return *c;
                },
                .screenCapturePermission = [this] { return capture.preflightAccess(); },
                .screens = [] { return std::vector<DisplayScreen>{{Rect(0, 0, 1440, kScreenHeight),
                                                                   Rect(0, 0, 1440, kScreenHeight - 24)}}; }},
            platform::Logger("com.dravel.suggestion", log));
        overlay->setOnStateChange([this](const OverlayState& s) { states.push_back(s); });
    }

    sim::SimRenderer::CaretGeometry drawn() const { return *sim::SimRenderer::caret(*field); }

    // The drawn caret in the application kit's space.
    Rect caretRect() const {
        const auto g = drawn();
        return Rect(g.caretRect.minX(), kScreenHeight - g.caretRect.maxY(), 2, g.caretRect.height());
    }

    SuggestionOverlayGeometry geometry(Q quality = Q::exact, bool endOfLine = true) const {
        SuggestionOverlayGeometry g;
        g.caretRect = caretRect();
        const Rect f = field->frame ? *field->frame : Rect();
        g.inputFrameRect = Rect(f.minX(), kScreenHeight - f.maxY(), f.width(), f.height());
        g.elementFrameRect = g.inputFrameRect;
        g.caretQuality = quality;
        g.bundleIdentifier = "com.example.editor";
        g.isCaretAtEndOfLine = endOfLine;
        g.focusedInputIdentityKey = 42;
        g.resolvedFieldStyle = ResolvedFieldStyle{std::nullopt, family, size, std::nullopt};
        g.isSingleLineField = true;
        g.lineTextBeforeCaret = drawn().textBeforeCaret;
        return g;
    }

    platform::Bitmap screen() { return sim::SimScreenComposer(desktop, runtime).compose(Rect(0, 0, 1440, kScreenHeight), 1); }

    void save(const platform::Bitmap& image, const std::string& label) const {
        const auto folder = std::filesystem::temp_directory_path() / "dravel-overlay-scenes";
        if (auto rgba = RGBABitmap::fromImage(image)) HostPixelCapture::dumpStrip(*rgba, label, nlohmann::json::object(), folder, 2);
    }
};

// Counts non-background ink columns in a pixel band (display space, y down).
int inkPixels(const platform::Bitmap& image, double x0, double x1, double y0, double y1, bool greyOnly) {
    int count = 0;
    for (int y = std::max(0, static_cast<int>(y0)); y < std::min(image.height, static_cast<int>(y1)); ++y)
        for (int x = std::max(0, static_cast<int>(x0)); x < std::min(image.width, static_cast<int>(x1)); ++x) {
            const auto* p = image.pixel(x, y);
            const int v = (p[0] + p[1] + p[2]) / 3;
            if (greyOnly ? (v < 200 && v > 60) : v < 200) ++count;
        }
    return count;
}

TEST(OverlayControllerSceneTest, InlineGhostAppearsAfterTheFieldTextOnItsBaseline) {
    Scene scene("AXTextField", "Thanks for the quick");
    scene.overlay->showSuggestion(" reply, see you soon", scene.geometry());
    ASSERT_FALSE(scene.states.empty());
    const auto* visible = scene.states.back().visibleValue();
    ASSERT_NE(visible, nullptr);
    EXPECT_TRUE(visible->mode.isInline());
    ASSERT_TRUE(scene.overlay->panel() && scene.overlay->panel()->isVisible());
    EXPECT_FALSE(scene.overlay->panel()->isKey());
    // Fading in: full alpha after the fade time.
    scene.runtime.advance(std::chrono::milliseconds(300));
    EXPECT_DOUBLE_EQ(scene.overlay->panel()->alpha(), 1);
    const auto image = scene.screen();
    scene.save(image, "scene-inline");
    const auto drawn = scene.drawn();
    const double textEnd = drawn.caretRect.minX();
    const double baseline = drawn.line.baselineY;
    // Ghost ink lies right of the field's text, between the ascender line and the baseline.
    EXPECT_GT(inkPixels(image, textEnd + 4, textEnd + 120, baseline - 10, baseline + 1, true), 40);
    // No ghost ink below the baseline's descender zone or above the line.
    EXPECT_EQ(inkPixels(image, textEnd + 4, textEnd + 120, baseline + 6, baseline + 14, false), 0);
    // The ghost row's baseline equals the field's baseline.
    const auto& session = *scene.overlay->presentation().session;
    EXPECT_NEAR(kScreenHeight - session.layout.rows[0].baselineY, baseline, 1.0);
    EXPECT_EQ(session.layout.font.familyName(), scene.family);
    EXPECT_DOUBLE_EQ(session.layout.font.pointSize(), 15);
}

TEST(OverlayControllerSceneTest, TheFadeInStepsOnceAFrameOfTheDisplay) {
    // The first step of the fade comes one frame of the display after the
    // panel is ordered in, and not before.
    for (const double framesPerSecond : {60.0, 144.0}) {
        Scene scene("AXTextField", "Thanks for the quick");
        scene.runtime.setDisplayRefreshRate(framesPerSecond);
        scene.overlay->showSuggestion(" reply, see you soon", scene.geometry());
        ASSERT_TRUE(scene.overlay->panel() && scene.overlay->panel()->isVisible());
        EXPECT_EQ(scene.overlay->panel()->alpha(), 0) << framesPerSecond;
        const auto frame = std::chrono::microseconds(static_cast<long>(1e6 / framesPerSecond));
        scene.runtime.advance(frame - std::chrono::microseconds(100));
        EXPECT_EQ(scene.overlay->panel()->alpha(), 0) << framesPerSecond;
        scene.runtime.advance(std::chrono::microseconds(200));
        const double first = scene.overlay->panel()->alpha();
        EXPECT_GT(first, 0) << framesPerSecond;
        EXPECT_LT(first, 0.5) << framesPerSecond;
        scene.runtime.advance(std::chrono::milliseconds(300));
        EXPECT_DOUBLE_EQ(scene.overlay->panel()->alpha(), 1) << framesPerSecond;
    }
}

TEST(OverlayControllerSceneTest, MidLineAndEstimatedCaretsShowTheCard) {
    struct Row {
        Q quality;
        bool endOfLine;
        MirrorReason reason;
    } rows[] = {{Q::exact, false, MirrorReason::caretMidLine},
                {Q::estimated, true, MirrorReason::caretGeometryEstimated}};
    for (const auto& row : rows) {
        Scene scene("AXTextArea", "Dear team,");
        scene.capture.accessGranted = false;  // no pixel read: the reported caret is used
        scene.overlay->showSuggestion(" thank you all", scene.geometry(row.quality, row.endOfLine));
        const auto* visible = scene.overlay->state().visibleValue();
        ASSERT_NE(visible, nullptr);
        EXPECT_EQ(visible->mode, CompletionRenderMode::mirror(row.reason));
        ASSERT_TRUE(scene.overlay->mirrorLayout());
        const Rect card = scene.overlay->mirrorLayout()->panelFrame;
        EXPECT_DOUBLE_EQ(card.maxY(), std::floor(scene.caretRect().minY() - 1));
        scene.runtime.advance(std::chrono::milliseconds(300));
        const auto image = scene.screen();
        scene.save(image, std::string("scene-card-") + std::string(rawValue(row.reason)));
        // The card's dark chrome is drawn where its frame is.
        const auto* p = image.pixel(static_cast<int>(card.midX()), static_cast<int>(kScreenHeight - card.midY() + 6));
        EXPECT_LT((p[0] + p[1] + p[2]) / 3, 80);
    }
}

TEST(OverlayControllerSceneTest, EstimatedSingleLineCaretIsPlacedFromPixels) {
    Scene scene("AXTextField", "Meeting at noon");
    auto g = scene.geometry(Q::estimated, true);
    g.caretRect.origin.x -= 30;  // the reported caret is off
    scene.settings.setMirrorPreference(MirrorPreference::alwaysInline);
    scene.overlay->showSuggestion(" tomorrow", g);
    // Held for the pixel read, nothing published yet.
    ASSERT_TRUE(scene.overlay->hold());
    EXPECT_EQ(scene.overlay->heldPresentationText(), " tomorrow");
    EXPECT_TRUE(scene.states.empty());
    scene.loop.drain();
    ASSERT_FALSE(scene.overlay->hold());
    const auto* visible = scene.overlay->state().visibleValue();
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->geometry.caretQuality, Q::derived);
    EXPECT_NEAR(visible->geometry.caretRect.minX(), scene.caretRect().minX(), 2.5);
    scene.runtime.advance(std::chrono::milliseconds(300));
    scene.save(scene.screen(), "scene-pixel-placed");
}

TEST(OverlayControllerSceneTest, HideDuringAPixelHoldDropsThePresentation) {
    Scene scene("AXTextField", "Meeting at noon");
    scene.overlay->showSuggestion(" tomorrow", scene.geometry(Q::estimated, true));
    ASSERT_TRUE(scene.overlay->hold());
    scene.overlay->hide("Overlay hidden because text is selected.");
    scene.loop.drain();
    EXPECT_FALSE(scene.overlay->state().isVisible());
    EXPECT_EQ(scene.overlay->state().hiddenValue()->reason, "Overlay hidden because text is selected.");
    EXPECT_FALSE(scene.overlay->panel() && scene.overlay->panel()->isVisible());
}

TEST(OverlayControllerSceneTest, AdvanceInlineConsumesTypedCharacters) {
    Scene scene("AXTextField", "Hi");
    scene.overlay->showSuggestion(" there", scene.geometry());
    ASSERT_TRUE(scene.overlay->state().isVisible());
    const double pen0 = scene.overlay->presentation().session->layout.rows[0].penX;
    EXPECT_FALSE(scene.overlay->advanceInline("there", "x"));
    EXPECT_TRUE(scene.overlay->advanceInline("there", " "));
    const auto* visible = scene.overlay->state().visibleValue();
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->text, "there");
    const auto& row = scene.overlay->presentation().session->layout.rows[0];
    EXPECT_GT(row.penX, pen0);
    EXPECT_DOUBLE_EQ(visible->geometry.caretRect.minX(), row.penX);
    EXPECT_FALSE(scene.overlay->advanceInline("", "there"));  // the last characters are not an advance
}

TEST(OverlayControllerSceneTest, CaretLagInWebFieldHoldsAndReduceMotionShowsAtOnce) {
    Scene scene("AXTextArea", "Hello");
    auto g = scene.geometry();
    g.isWebContentField = true;
    HostTextMetrics metrics;
    metrics.lineRect = Rect(g.caretRect.minX(), g.caretRect.minY(), 400, g.caretRect.height());
    g.hostTextMetrics = metrics;
    g.lineTextBeforeCaret = "Hello";
    scene.overlay->showSuggestion(" world", g);
    ASSERT_TRUE(scene.overlay->hold());
    EXPECT_EQ(scene.overlay->hold()->kind, OverlayController::Hold::Kind::caretLag);
    EXPECT_TRUE(scene.states.empty());
    scene.overlay->hide("Overlay hidden because generation failed.");
    EXPECT_FALSE(scene.overlay->hold());

    scene.runtime.setReduceMotion(true);
    scene.overlay->showSuggestion(" world", scene.geometry());
    EXPECT_DOUBLE_EQ(scene.overlay->panel()->alpha(), 1);
    const auto& messages = scene.log->messages;
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Held a presentation whose caret lags the typed text"),
              messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Inline ghost presented"), messages.end());
}

TEST(OverlayControllerSceneTest, GhostTakenDownForAPixelReadIsNotReportedVisible) {
    Scene scene("AXTextField", "Meeting at noon");
    scene.settings.setMirrorPreference(MirrorPreference::alwaysInline);
    scene.overlay->showSuggestion(" tomorrow", scene.geometry(Q::estimated, true));
    scene.loop.drain();
    ASSERT_TRUE(scene.overlay->state().isVisible());
    // The user deleted a character: the line has no measurement and none can be
    // carried forward, so the visible ghost comes down for a fresh read.
    auto g = scene.geometry(Q::estimated, true);
    g.lineTextBeforeCaret = "Meeting at noo";
    scene.overlay->showSuggestion("n tomorrow", g);
    ASSERT_TRUE(scene.overlay->hold());
    EXPECT_TRUE(scene.overlay->hold()->panelTakenDown);
    EXPECT_FALSE(scene.overlay->panel()->isVisible());
    EXPECT_FALSE(scene.overlay->state().isVisible());
    EXPECT_FALSE(scene.states.back().isVisible());
    EXPECT_FALSE(scene.overlay->advanceInline("tomorrow", "n "));
    scene.loop.drain();
    EXPECT_TRUE(scene.overlay->state().isVisible());
    EXPECT_TRUE(scene.overlay->panel()->isVisible());
}

TEST(OverlayControllerSceneTest, EmptySuggestionHides) {
    Scene scene("AXTextField", "Hi");
    scene.overlay->showSuggestion("", scene.geometry());
    EXPECT_EQ(scene.overlay->state().hiddenValue()->reason, "Overlay not shown because the suggestion was empty.");
}

}  // namespace
}  // namespace dravel

namespace dravel {
namespace {

TEST(OverlayControllerSceneTest, FreshPixelCapturesAndFontRegistrationsReachTheTypefaceResolver) {
    Scene scene("AXTextArea", "Dear team");
    EXPECT_TRUE(scene.resolver.onHostFontRegistered) << "the overlay listens for registered host fonts";
    PixelCaretLocator::Request request;
    request.focusedInputIdentityKey = 42;
    request.runFrame = platform::Rect(100, 500, 300, 20);
    request.paragraphTextBeforeCaret = "Dear team";
    request.font = GhostFontResolver::fontNamed("ArialMT", 13);
    request.recordsAdvance = true;
    PixelCaretLocator::Measurement measurement;
    measurement.caretRect = platform::Rect(160, 500, 1, 16);
    measurement.lineRect = platform::Rect(100, 500, 60, 16);
    ASSERT_TRUE(scene.overlay->pixelCaretLocator().onFreshCapture);
    scene.overlay->pixelCaretLocator().onFreshCapture(request, measurement);
    ASSERT_TRUE(scene.resolver.hostAdvanceFits().contains(42));
    EXPECT_EQ(scene.resolver.hostAdvanceFits().at(42).captures.size(), 1u);
    scene.overlay.reset();
    EXPECT_FALSE(scene.resolver.onHostFontRegistered);
}

}  // namespace
}  // namespace dravel
