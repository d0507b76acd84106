#include "tests/Launch/DravelInstalledApplicationTest.h"

#include "Platform/screens/ScreenPixelSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace dravel::testing {

namespace fs = std::filesystem;
using platform::AXElement;

namespace {

constexpr auto kApplicationStartLimit = std::chrono::seconds(40);
// Long enough for a caret to blink on and off at GTK's pace (1.2 s a
// cycle) and Qt's (1 s).
constexpr int kBlinkFrames = 15;
constexpr auto kBlinkFrameInterval = std::chrono::milliseconds(100);

}  // namespace

std::shared_ptr<platform::RunningProcess>& DravelInstalledApplicationTest::windowManager() {
    static std::shared_ptr<platform::RunningProcess> process;
    return process;
}

void DravelInstalledApplicationTest::SetUpTestSuite() {
    // The window manager a person's desktop runs, for the whole suite: the
    // applications' windows get the focus as they open.
    platform::ProcessRequest request;
    request.executable = "/usr/bin/openbox";
    request.arguments = {"--sm-disable"};
    if (auto started = AccessibleDesktop::shared().launcher().launch(std::move(request), {}))
        windowManager() = *started;
}

void DravelInstalledApplicationTest::TearDownTestSuite() {
    if (!windowManager()) return;
    windowManager()->terminate();
    windowManager()->waitUntilExit();
    windowManager().reset();
}

void DravelInstalledApplicationTest::SetUp() {
    DravelDesktopTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(windowManager()) << "Openbox did not start";
    ASSERT_TRUE(probe->waitUntil([&] { return !probe->words(probe->root(), "_NET_SUPPORTING_WM_CHECK").empty(); }));
    ax = std::make_unique<platform::AtspiAccessibility>(desktop().clock(), [] { return platform::ScreenPixelSpace{}; });
}

void DravelInstalledApplicationTest::TearDown() {
    if (application) {
        // Ended outright: an editor asks whether to save its text first.
        application->kill();
        application->waitUntilExit();
        application.reset();
    }
    ax.reset();
    DravelDesktopTest::TearDown();
}

std::optional<fs::path> DravelInstalledApplicationTest::installed(const std::string& program) {
    const char* path = std::getenv("PATH");
    return platform::findExecutableInPath(program, path ? path : "/usr/bin:/bin");
}

void DravelInstalledApplicationTest::launchApplication(const fs::path& program, std::vector<std::string> arguments,
                                                       std::vector<std::pair<std::string, std::string>> environment,
                                                       std::optional<fs::path> workingDirectory) {
    const fs::path own = applicationHome();
    for (const char* folder : {"config", "data", "cache", "state", "runtime"}) fs::create_directories(own / folder);
    fs::permissions(own / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    platform::ProcessRequest request;
    request.executable = program;
    request.arguments = std::move(arguments);
    request.workingDirectory = workingDirectory.value_or(own);
    request.environmentRemovals = {"NO_AT_BRIDGE", "GTK_MODULES"};
    request.environmentOverrides = {{"HOME", own.string()},
                                    {"XDG_CONFIG_HOME", (own / "config").string()},
                                    {"XDG_DATA_HOME", (own / "data").string()},
                                    {"XDG_CACHE_HOME", (own / "cache").string()},
                                    {"XDG_STATE_HOME", (own / "state").string()},
                                    {"GSETTINGS_BACKEND", "memory"},
                                    {"LANG", "C.UTF-8"},
                                    {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                    {"QT_ACCESSIBILITY", "1"},
                                    {"QT_QPA_PLATFORM", "xcb"},
                                    {"QT_XCB_GL_INTEGRATION", "none"},
                                    {"QT_AUTO_SCREEN_SCALE_FACTOR", "0"},
                                    {"QT_SCALE_FACTOR", "1"}};
    for (auto& variable : environment) request.environmentOverrides.push_back(std::move(variable));
    auto started = desktop().launcher().launch(std::move(request), {});
    ASSERT_TRUE(started) << program << " did not start: " << started.error().description();
    application = *started;
    const int pid = application->processIdentifier();
    // The window manager lists the application's window once it manages it.
    ASSERT_TRUE(probe->waitUntil(
        [&] {
            for (const auto window : probe->words(probe->root(), "_NET_CLIENT_LIST")) {
                const auto owner = probe->words(window, "_NET_WM_PID");
                if (!owner.empty() && owner.front() == static_cast<std::uint32_t>(pid)) return true;
            }
            return false;
        },
        kApplicationStartLimit))
        << program << " showed no window";
    ASSERT_TRUE(waitForAccessibility(
        *ax,
        [&] {
            const auto focused = focusedElementOfApplication();
            if (!focused) return false;
            const auto role = ax->copyAttributeValue(*focused, "AXRole");
            return role && role->is<std::string>() &&
                   (*role->get<std::string>() == "AXTextArea" || *role->get<std::string>() == "AXTextField");
        },
        kApplicationStartLimit))
        << program << " focused no text";
}

std::optional<AXElement> DravelInstalledApplicationTest::focusedElementOfApplication() {
    if (!application) return std::nullopt;
    auto focused = focusedElement(*ax);
    if (!focused || ax->processIdentifier(*focused).value_or(0) != application->processIdentifier())
        return std::nullopt;
    return focused;
}

std::optional<std::string> DravelInstalledApplicationTest::focusedText() {
    ax->processEvents();
    const auto focused = focusedElementOfApplication();
    if (!focused) return std::nullopt;
    auto value = ax->copyAttributeValue(*focused, "AXValue");
    if (!value || !value->is<std::string>()) return std::nullopt;
    return *value->get<std::string>();
}

std::optional<platform::Rect> DravelInstalledApplicationTest::focusedFrame() {
    ax->processEvents();
    const auto focused = focusedElementOfApplication();
    if (!focused) return std::nullopt;
    auto value = ax->copyAttributeValue(*focused, "AXFrame");
    if (!value || !value->is<platform::Rect>()) return std::nullopt;
    return *value->get<platform::Rect>();
}

bool DravelInstalledApplicationTest::focusedTextReads(const std::string& expected) {
    return probe->waitUntil([&] { return focusedText() == expected; }, std::chrono::seconds(10));
}

bool DravelInstalledApplicationTest::focusedTextContains(const std::string& expected) {
    return probe->waitUntil([&] { return focusedText().value_or("").find(expected) != std::string::npos; },
                            std::chrono::seconds(10));
}

std::optional<CaretRect> DravelInstalledApplicationTest::blinkingCaret(const platform::Rect& area) {
    const int width = static_cast<int>(area.width()), height = static_cast<int>(area.height());
    std::vector<double> lowest(static_cast<std::size_t>(width * height), 255), highest(lowest.size(), 0);
    for (int frame = 0; frame < kBlinkFrames; ++frame) {
        if (frame > 0) std::this_thread::sleep_for(kBlinkFrameInterval);
        const auto image = probe->screenImage(area);
        if (!image || image->width != width || image->height != height) return std::nullopt;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t p = image->at(x, y);
                const double l = 0.299 * ((p >> 16) & 0xff) + 0.587 * ((p >> 8) & 0xff) + 0.114 * (p & 0xff);
                const auto i = static_cast<std::size_t>(y * width + x);
                lowest[i] = std::min(lowest[i], l);
                highest[i] = std::max(highest[i], l);
            }
        }
    }
    // The caret: the leftmost column whose pixels turn on and off over most
    // of a line's rows.
    auto blinks = [&](int x, int y) {
        const auto i = static_cast<std::size_t>(y * width + x);
        return highest[i] - lowest[i] > 64;
    };
    int best = 0;
    std::vector<int> rows(static_cast<std::size_t>(width), 0);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(x)] += blinks(x, y) ? 1 : 0;
        best = std::max(best, rows[static_cast<std::size_t>(x)]);
    }
    if (best < 8) return std::nullopt;
    for (int x = 0; x < width; ++x) {
        if (rows[static_cast<std::size_t>(x)] * 10 < best * 8) continue;
        int top = height, bottom = -1;
        for (int y = 0; y < height; ++y) {
            if (!blinks(x, y)) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        return CaretRect{static_cast<int>(area.minX()) + x, static_cast<int>(area.minY()) + top, 1, bottom - top + 1};
    }
    return std::nullopt;
}

}  // namespace dravel::testing
