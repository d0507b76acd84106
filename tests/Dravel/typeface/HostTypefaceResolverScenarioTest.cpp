// End to end on the simulated desktop: a field that reports no style is
// drawn in a known face and size; the ghost font starts caret-derived and,
// once the calibrator has matched the pixels, resolves to that face and
// size.

#include <gtest/gtest.h>

#include <cmath>

#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Dravel/typeface/HostBaselineCalibrator.h"
#include "Dravel/typeface/HostPixelCapture.h"
#include "Dravel/typeface/HostTypefaceResolver.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/sim/FontTextLayout.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimRenderer.h"
#include "Platform/sim/SimScreenCapture.h"

namespace dravel {
namespace {

using platform::Rect;
using P = GhostFontResolver::Provenance;

constexpr double kScreenHeight = 900;
constexpr const char* kContractLine = "Please send the signed contract back to me before Friday";

struct DrawnField {
    std::string family;
    double size;
};

class HostTypefaceResolverScenarioTest : public ::testing::TestWithParam<DrawnField> {};

TEST_P(HostTypefaceResolverScenarioTest, FieldWithoutStyleResolvesToTheDrawnFace) {
    const auto& drawn = GetParam();
    platform::ManualClock clock;
    platform::RunLoop loop(clock, 1);
    sim::SimDesktop desktop{clock};
    sim::SimScreenCapture capture{desktop};
    desktop.setLayout(std::make_unique<sim::FontTextLayout>());
    desktop.setScreens({{Rect(0, 0, 1440, kScreenHeight), 2, 1}});
    auto& app = desktop.launch({"com.example.editor", "Editor", {}});
    auto& window = app.addWindow("Doc", Rect(100, 100, 700, 200));
    const std::string text = kContractLine;
    const auto n = static_cast<long>(sim::toUTF16(text).size());
    auto& field = window.addText("AXTextArea", Rect(120, 140, 640, 60), text, platform::TextRange{n, 0});
    field.text->font.name = drawn.family;
    field.text->font.family = drawn.family;
    field.text->font.pointSize = drawn.size;
    desktop.focus(field);

    platform::InMemoryDefaults defaults;
    SuggestionSettingsModel settings{SuggestionConfiguration::standard(), defaults, loop};
    const auto log = platform::Logger("com.dravel.suggestion", std::make_shared<platform::NoOpLogHandler>());
    HostBaselineCalibrator calibrator(loop, std::make_unique<HostPixelCapture>(capture, desktop.screenList()),
                                      [&] { return capture.preflightAccess(); }, log);
    HostTypefaceResolver resolver({.suggestionSettings = settings,
                                   .baselineCalibrator = &calibrator,
                                   .faceMemoryDefaults = &defaults,
                                   .runLoop = loop},
                                  log);

    // The caret as Accessibility reports it, in the application kit's space.
    const auto caret = *sim::SimRenderer::caret(field);
    HostTypefaceResolver::FieldGeometry g;
    g.caretRect = Rect(caret.caretRect.minX(), kScreenHeight - caret.caretRect.maxY(), 1, caret.caretRect.height());
    g.bundleIdentifier = "com.example.editor";
    g.focusedInputIdentityKey = 11;

    const auto before = resolver.resolveFont(g, GhostBaselinePolicy::HostRenderer::textKit);
    ASSERT_TRUE(GhostFontResolver::isCaretDerived(before.provenance));

    // What the overlay asks of the calibrator for a caret-derived ghost.
    HostBaselineCalibrator::Request request;
    request.key = {11, std::llround(g.caretRect.maxY()), std::llround(g.caretRect.height()),
                   std::llround(before.font.pointSize())};
    request.caretRect = g.caretRect;
    request.contentLeft = 124;
    request.policyOffset = GhostBaselinePolicy::baselineOffset(before.font, GhostBaselinePolicy::HostRenderer::textKit,
                                                               g.caretRect.height());
    request.lineText = caret.textBeforeCaret;
    request.pointSize = before.font.pointSize();
    request.matchTypeface = true;
    request.sizeIsReported = false;
    bool calibrated = false;
    calibrator.calibrate(request, [&](const auto&) { calibrated = true; });
    ASSERT_TRUE(loop.runUntil([&] { return calibrated; }));
    ASSERT_TRUE(calibrator.typefaceMatch(11));

    const auto after = resolver.resolveFont(g, GhostBaselinePolicy::HostRenderer::textKit);
    EXPECT_EQ(after.provenance, P::pixelMatched);
    EXPECT_EQ(after.font.familyName(), drawn.family);
    EXPECT_NEAR(after.font.pointSize(), drawn.size, 0.35);
}

INSTANTIATE_TEST_SUITE_P(Faces, HostTypefaceResolverScenarioTest,
                         ::testing::Values(DrawnField{"Times New Roman", 14}, DrawnField{"Courier New", 13},
                                           DrawnField{"Menlo", 15}),
                         [](const auto& p) {
                             std::string name = p.param.family + "_" + std::to_string(static_cast<int>(p.param.size));
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace dravel
