#pragma once

#include "Dravel/app/menubar/DravelMenuBarScene.h"
#include "Dravel/app/menubar/MenuBarServices.h"
#include "Dravel/app/menubar/MenuBarView.h"
#include "Dravel/app/updates/AppUpdateManager.h"
#include "Dravel/settings/SuggestionSettingsModel.h"
#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/ui/Renderer.h"
#include "tests/Platform/ui/RenderedPixels.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace dravel::testing {

struct RecordingPermissions final : PermissionStatusModel {
    int refreshes = 0;
    void refresh() override { ++refreshes; }
};
struct RecordingGuidance final : PermissionGuidance {
    std::vector<DravelPermissionKind> requests;
    void requestPermission(DravelPermissionKind kind, std::optional<platform::Rect>) override {
        requests.push_back(kind);
    }
};
struct RecordingRuntime final : RuntimeStatusModel {
    std::vector<std::string> selections;
    int rescans = 0;
    void selectModel(const std::string& f) override { selections.push_back(f); }
    void refreshAvailableModels() override { ++rescans; }
};
struct RecordingModelFiles final : ModelFilesModel {
    std::vector<std::string> calls;
    void openModelsDirectory() override { calls.push_back("open"); }
    void refreshInstalledModels() override { calls.push_back("installed"); }
    void reconcileTransferTable() override { calls.push_back("reconcile"); }
    std::string displayName(const std::string& f) const override { return f == "qwen.gguf" ? "Qwen 3" : f; }
};
struct RecordingPredictionStatus final : SystemInlinePredictionStatus {
    int refreshes = 0;
    void refresh() override { ++refreshes; }
};

// Never answers; the updater in these tests is not started.
struct SilentHTTPClient final : platform::HTTPClient {
    void send(platform::HTTPRequest, platform::CancellationToken,
              std::function<void(std::expected<platform::HTTPResponse, platform::HTTPError>)>) override {}
    void streamLines(platform::HTTPRequest, platform::CancellationToken, platform::HTTPLineHandlers) override {}
    void download(platform::HTTPDownloadRequest, platform::CancellationToken,
                  std::function<void(const platform::HTTPDownloadProgress&)>,
                  std::function<void(std::expected<platform::HTTPDownloadResult, platform::HTTPError>)>) override {}
};

class MenuBarTestBase : public platform::ui::testing::UITestBase {
protected:
    platform::InMemoryDefaults defaults;
    SuggestionSettingsModel settings{SuggestionConfiguration::standard(), defaults, loop};
    RecordingPermissions permissions;
    RecordingGuidance guidance;
    RecordingRuntime runtimeModel;
    RecordingModelFiles modelFiles;
    FoundationModelAvailabilityModel availability;
    PowerSourceModel power;
    RecordingPredictionStatus predictions;
    AcceptedWordCountModel coordinator;
    platform::BundleInfo bundle;
    SilentHTTPClient http;
    std::shared_ptr<platform::CapturingLogHandler> capture = std::make_shared<platform::CapturingLogHandler>();
    platform::Logger logger{"com.dravel.updates", capture};
    AppUpdateManager updates{FeedUpdater::Dependencies{bundle, http, loop, defaults, logger}, logger};
    std::vector<std::string> events;
    platform::ui::Window* watched = nullptr;  // whose visibility "settings" records

    MenuBarTestBase() {
        bundle.shortVersion = "1.4.2";
        permissions.accessibilityGranted.set(true);
        permissions.screenRecordingGranted.set(true);
    }

    MenuBarView menuBarView() {
        return MenuBarView{permissions,
                           runtimeModel,
                           modelFiles,
                           guidance,
                           settings,
                           availability,
                           power,
                           updates,
                           predictions,
                           defaults,
                           clock,
                           bundle,
                           "https://github.com/dravel-app/dravel",
                           [this] { events.push_back(watched && watched->isVisible() ? "settings (window open)" : "settings"); },
                           [this] { events.push_back("report"); },
                           [this] { events.push_back("quit"); }};
    }

    // Draws the window at twice its size and checks the picture: ink in
    // every shown text, the window's background wherever nothing draws. The
    // picture is kept as `name` for a person to look at, and returned for
    // the test's own checks.
    platform::ui::Bitmap drawChecked(platform::ui::Window& w, const std::string& name) {
        platform::ui::Renderer renderer(ui);
        auto bitmap = renderer.drawWindow(w, 2);
        EXPECT_TRUE(bitmap);
        if (!bitmap) return {};
        EXPECT_GT(platform::ui::testing::expectShownTextsInked(inspect, w, *bitmap, 2), 0);
        EXPECT_GT(platform::ui::testing::expectBackgroundWhereNothingDraws(inspect, ui, w, *bitmap, 2), 0);
        std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
        EXPECT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / name));
        return *bitmap;
    }
    // The area of the node that `q` finds, in a picture that drawChecked drew.
    platform::ui::testing::BitmapArea areaOf(platform::ui::Window& w, const platform::ui::Query& q,
                                             const platform::ui::Bitmap& picture) {
        return platform::ui::testing::areaInWindowPicture(w, must(q).frame(), 2, picture);
    }
};

}  // namespace dravel::testing
