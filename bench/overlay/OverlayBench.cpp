// Per-keystroke work of the ghost text: laying out and redrawing a
// 60-character suggestion, and the presenter's path from a new suggestion
// to a visible panel. Neither depends on the length of the field's text:
// the field text argument grows while the work stays the same.

#include <benchmark/benchmark.h>

#include "Dravel/overlay/GhostTextLayout.h"
#include "Dravel/overlay/GhostTextPanelView.h"
#include "Dravel/overlay/OverlayController.h"
#include "Dravel/overlay/SuggestionOverlayPresenter.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/fonts/Canvas.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"

namespace dravel {
namespace {

const std::string kSuggestion = " and then we walked along the river until the sun went down";  // 60

void BM_GhostLayoutAndRedraw(benchmark::State& state) {
    const auto font = *platform::FontCatalog::shared().font("DejaVu Sans", {}, 14);
    GhostTextLayout::Input in{.fullText = kSuggestion, .consumedUTF16 = 0, .font = font,
                              .anchorTopLeft = {200, 500}, .boxHeight = 17, .baselineOffsetFromTop = 13,
                              .linePitch = 17.0, .wrapBand = HorizontalBand{100, 900},
                              .keycapWidth = GhostTextPanelView::keycapWidth("Tab")};
    auto bitmap = platform::Bitmap::make(900, 60, 1);
    GhostTextPanelView view;
    long consumed = 0;
    for (auto _ : state) {
        in.consumedUTF16 = consumed;
        consumed = (consumed + 1) % 40;
        auto layout = GhostTextLayout::make(in);
        view.setContent(GhostTextPanelView::Content{*layout, platform::Color::gray(0.45), "Tab", {190, 470}, false});
        platform::Canvas canvas(bitmap);
        view.draw(canvas, 60);
        benchmark::DoNotOptimize(bitmap.bytes.data());
    }
}
BENCHMARK(BM_GhostLayoutAndRedraw);

void BM_PresenterToVisiblePanel(benchmark::State& state) {
    platform::ManualClock clock;
    platform::RunLoop loop{clock};
    platform::InMemoryDefaults defaults;
    SuggestionSettingsModel settings{SuggestionConfiguration::standard(), defaults, loop};
    platform::ui::UIRuntime runtime{loop};
    HostTypefaceResolver resolver{{.suggestionSettings = settings, .runLoop = loop}};
    HostTypefaceResolverAdapter typefaces{resolver};
    OverlayController overlay({.runtime = runtime, .suggestionSettings = settings, .typefaces = typefaces,
                               .capturer = {}, .screenCapturePermission = [] { return false; },
                               .screens = [] { return std::vector<DisplayScreen>{{platform::Rect(0, 0, 1440, 900),
                                                                                  platform::Rect(0, 0, 1440, 876)}}; }},
                              platform::Logger("com.dravel.suggestion", std::make_shared<platform::NoOpLogHandler>()));
    SuggestionOverlayPresenter presenter{&overlay};
    const std::string fieldText(static_cast<std::size_t>(state.range(0)), 'x');
    SuggestionOverlayGeometry g;
    g.caretRect = platform::Rect(300, 500, 2, 17);
    g.resolvedFieldStyle = ResolvedFieldStyle{std::nullopt, "DejaVu Sans", 14.0, std::nullopt};
    g.lineTextBeforeCaret = fieldText.substr(fieldText.size() > 80 ? fieldText.size() - 80 : 0);
    double x = 300;
    for (auto _ : state) {
        g.caretRect.origin.x = x;
        x = x > 400 ? 300 : x + 1;
        benchmark::DoNotOptimize(presenter.present(kSuggestion, g, overlay.state()));
    }
}
BENCHMARK(BM_PresenterToVisiblePanel)->Arg(100)->Arg(10000);

}  // namespace
}  // namespace dravel

BENCHMARK_MAIN();
