// Rebuilding the menu-bar tree after one setting change, and redrawing only
// the windows whose content changed.

#include "Dravel/app/menubar/DravelMenuBarScene.h"
#include "Dravel/app/updates/AppUpdateManager.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/ui/Renderer.h"
#include "Platform/ui/UIRuntime.h"

#include <benchmark/benchmark.h>

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\n";
}

namespace {

using namespace dravel;

struct NoHTTP final : platform::HTTPClient {
    void send(platform::HTTPRequest, platform::CancellationToken,
              std::function<void(std::expected<platform::HTTPResponse, platform::HTTPError>)>) override {}
    void streamLines(platform::HTTPRequest, platform::CancellationToken, platform::HTTPLineHandlers) override {}
    void download(platform::HTTPDownloadRequest, platform::CancellationToken,
                  std::function<void(const platform::HTTPDownloadProgress&)>,
                  std::function<void(std::expected<platform::HTTPDownloadResult, platform::HTTPError>)>) override {}
};

struct Fixture {
    platform::ManualClock clock;
    platform::RunLoop loop{clock, 1};
    platform::ui::UIRuntime ui{loop};
    platform::InMemoryDefaults defaults;
    SuggestionSettingsModel settings{SuggestionConfiguration::standard(), defaults, loop};
    PermissionStatusModel permissions;
    PermissionGuidance guidance;
    RuntimeStatusModel runtimeModel;
    ModelFilesModel modelFiles;
    FoundationModelAvailabilityModel availability;
    PowerSourceModel power;
    SystemInlinePredictionStatus predictions;
    AcceptedWordCountModel coordinator;
    platform::BundleInfo bundle;
    NoHTTP http;
    platform::Logger logger{"com.dravel.updates", std::make_shared<platform::NoOpLogHandler>()};
    AppUpdateManager updates{FeedUpdater::Dependencies{bundle, http, loop, defaults, logger}, logger};
    std::unique_ptr<DravelMenuBarScene> scene;

    Fixture() {
        permissions.accessibilityGranted.set(true);
        permissions.screenRecordingGranted.set(true);
        scene = std::make_unique<DravelMenuBarScene>(DravelMenuBarScene::Dependencies{
            ui, defaults,
            MenuBarView{permissions, runtimeModel, modelFiles, guidance, settings, availability, power, updates,
                        predictions, defaults, clock, bundle, "https://github.com/dravel-app/dravel", {}, {}, {}},
            coordinator, [] {}, std::string(kIssueReportPageAddress), [] { return DeviceInfo::Snapshot{}; }});
        scene->toggleWindow();
        ui.flush();
    }
};

void BM_MenuBarRebuildAfterOneSettingChange(benchmark::State& state) {
    Fixture f;
    platform::ui::Renderer renderer(f.ui);
    renderer.displayIfNeeded();
    bool on = false;
    std::int64_t redrawn = 0, statusLabelRedraws = 0;
    const int statusRendersBefore = f.scene->statusItem()->window().renderCount();
    for (auto _ : state) {
        on = !on;
        f.settings.setClipboardContextEnabled(on);
        f.ui.flush();
        redrawn += renderer.displayIfNeeded();
    }
    statusLabelRedraws = f.scene->statusItem()->window().renderCount() - statusRendersBefore;
    if (statusLabelRedraws != 0) state.SkipWithError("the unchanged status item was redrawn");
    state.counters["windowsRedrawnPerChange"] =
        benchmark::Counter(static_cast<double>(redrawn) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MenuBarRebuildAfterOneSettingChange)->Unit(benchmark::kMicrosecond);

void BM_MenuBarUnrelatedSettingChange(benchmark::State& state) {
    Fixture f;
    platform::ui::Renderer renderer(f.ui);
    renderer.displayIfNeeded();
    double opacity = 0.5;
    std::int64_t redrawn = 0;
    for (auto _ : state) {
        opacity = opacity > 0.6 ? 0.5 : 0.7;
        f.settings.setGhostTextOpacity(opacity);
        f.ui.flush();
        redrawn += renderer.displayIfNeeded();
    }
    if (redrawn != 0) state.SkipWithError("a window that shows nothing of the change was redrawn");
}
BENCHMARK(BM_MenuBarUnrelatedSettingChange)->Unit(benchmark::kMicrosecond);

}  // namespace


