#include "AppScenarioFixture.h"

#include "tests/support/logging/TestLogging.h"

#include "Dravel/base/LoggingConfiguration.h"
#include "Platform/log/SystemLog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/sim/FontTextLayout.h"
#include "Platform/sim/SimRenderer.h"
#include "Platform/sim/SimScreenComposer.h"
#include "Platform/sim/TextLayout.h"
#include "Platform/ui/Renderer.h"

#include <cstdlib>
#include <algorithm>
#include <cmath>

namespace dravel::scenario {

using namespace dravel::platform;

namespace {

// Logging is configured once per process, before the first application is
// built, so that every application built later leaves it alone.
std::filesystem::path makeTemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dravel-scenario-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (!made) return {};
    return std::filesystem::path(made);
}

}  // namespace

AppScenario::AppScenario() = default;
AppScenario::~AppScenario() = default;

void AppScenario::SetUp() {
    testing::bootstrapTestLoggingOnce();
    home = makeTemporaryHome();
    ASSERT_FALSE(home.empty());
    // The fields' geometry as the simulated screen draws them: in their faces.
    desktop.setLayout(std::make_unique<sim::FontTextLayout>());
    testing::coordinatorLogs().clear();
    // The user has been through onboarding, so no welcome window animates
    // through the scenario; the onboarding scenarios remove the key.
    defaults.setInteger("dravelOnboardingCompletedVersion", 2);
}

std::vector<std::string> AppScenario::stagesLogged() {
    std::vector<std::string> stages;
    for (const auto& record : testing::coordinatorLogs().records()) {
        if (record.label != "com.dravel.suggestion") continue;
        for (const auto& [key, value] : record.metadata)
            if (key == "stage") stages.push_back(value.string());
    }
    return stages;
}

bool AppScenario::stageLogged(std::string_view stage) {
    auto stages = stagesLogged();
    return std::find(stages.begin(), stages.end(), stage) != stages.end();
}

void AppScenario::TearDown() {
    if (delegate) {
        delegate->applicationWillTerminate();
        advance(10);
        delegate.reset();
    }
    runLoop.drain();
    std::error_code ignored;
    if (!home.empty()) std::filesystem::remove_all(home, ignored);
}

void AppScenario::launch(std::vector<std::string> arguments,
                         std::map<std::string, std::string, std::less<>> extraEnvironment, bool useScriptedEngine) {
    std::map<std::string, std::string, std::less<>> environmentVariables{{"HOME", home.string()},
                                                                         {"XDG_DATA_HOME", (home / "data").string()},
                                                                         {"XDG_STATE_HOME", (home / "state").string()},
                                                                         {"XDG_CONFIG_HOME", (home / "config").string()}};
    for (auto& [key, value] : extraEnvironment) environmentVariables[key] = value;
    delegate = std::make_unique<AppDelegate>(AppContext{ProcessInfo(std::move(arguments), std::move(environmentVariables)),
                                                        BundleInfo::main(), clock, runLoop, defaults, loginItem,
                                                        platformServices(), useScriptedEngine ? &engine : nullptr});
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(delegate->didStartServices());
    advance(200);
}

sim::SimElement& AppScenario::launchWriter(const std::string& bundleIdentifier, const std::string& name) {
    auto& app = desktop.launch({bundleIdentifier, name, sim::HostProfile::standard()});
    auto& window = app.addWindow("Draft", Rect(100, 100, 800, 600));
    auto& area = window.addText("AXTextArea", Rect(120, 140, 760, 400), "", TextRange{0, 0});
    focus(app, area);
    if (!writer) {
        writer = &app;
        field = &area;
    }
    return area;
}

void AppScenario::focus(sim::SimApplication& app, sim::SimElement& element) {
    desktop.activate(app.processIdentifier());
    desktop.focus(element);
    advance(120);
}

void AppScenario::type(std::string_view text) {
    // One key at a time, a little apart, as a person types.
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        keyboard.typeText(text.substr(i, length));
        advance(60);
        i += length;
    }
}

bool AppScenario::press(std::uint16_t keyCode, std::string_view text) {
    const auto before = keyboard.deliveredKeyDowns().size();
    keyboard.press(keyCode, text);
    advance(60);
    // The program's own synthetic typing reaches the host too; only this key
    // counts.
    const auto& delivered = keyboard.deliveredKeyDowns();
    for (std::size_t i = before; i < delivered.size(); ++i)
        if (delivered[i].integerValueField(platform::EventField::keyboardEventKeycode) == keyCode) return true;
    return false;
}

void AppScenario::advance(int milliseconds) {
    // Small steps, so that the focus poll runs between timers as it would.
    int left = milliseconds;
    while (left > 0) {
        const int step = std::min(left, 10);
        clock.advance(std::chrono::milliseconds(step));
        runLoop.drain();
        left -= step;
    }
}

void AppScenario::typeAndWaitForRequest(std::string_view text) {
    type(text);
    const auto wanted = fieldValue();
    auto current = [&] {
        auto last = engine.last();
        return last && !last->finished && !last->cancellation.isCancelled() &&
               last->request.context.precedingText == wanted;
    };
    for (int waited = 0; waited < 3000 && !current(); waited += 20) advance(20);
    ASSERT_TRUE(current()) << "no live request for \"" << wanted << "\"; phase " << ::testing::PrintToString(phase())
                           << "; " << engine.requests.size() << " requests; " << hideReason();
    EXPECT_EQ(liveRequests(), 1u) << "requests made while typing were not cancelled";
}

std::size_t AppScenario::liveRequests() const {
    std::size_t live = 0;
    for (const auto& pending : engine.requests)
        if (!pending->finished && !pending->cancellation.isCancelled()) ++live;
    return live;
}

std::string AppScenario::fieldValue() const { return field ? field->valueUTF8() : std::string(); }

SuggestionCoordinator& AppScenario::coordinator() { return environment().suggestionCoordinator(); }
const SuggestionPipelinePhase& AppScenario::phase() { return coordinator().state(); }
const OverlayState& AppScenario::overlay() { return coordinator().overlayState(); }

std::string AppScenario::ghostText() {
    const auto* visible = overlay().visibleValue();
    return visible ? visible->text : std::string();
}

std::string AppScenario::hideReason() {
    const auto* hidden = overlay().hiddenValue();
    return hidden ? hidden->reason : std::string();
}

Bitmap AppScenario::composeScreen() {
    sim::SimScreenComposer composer(desktop, ui);
    return composer.compose(Rect(0, 0, 1440, kScreenHeight), 1);
}

void AppScenario::saveArtifact(const Bitmap& bitmap, const std::string& name) {
    const std::filesystem::path folder(DRAVEL_SCENARIO_ARTIFACT_DIR);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ASSERT_FALSE(error) << error.message();
    // The renderer writes premultiplied ARGB words.
    ui::Bitmap argb;
    argb.width = bitmap.width;
    argb.height = bitmap.height;
    argb.pixels.resize(static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height));
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const auto* p = bitmap.pixel(x, y);
            argb.pixels[static_cast<std::size_t>(y) * bitmap.width + x] =
                (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        }
    }
    ui::Renderer renderer(ui);
    auto written = renderer.writePNG(argb, folder / name);
    ASSERT_TRUE(written) << ui::description(written.error());
}

PixelBox AppScenario::rightOfCaret(const Rect& caret, double width) const {
    PixelBox box;
    box.left = static_cast<int>(std::floor(caret.maxX() + 1));
    box.right = static_cast<int>(std::ceil(caret.maxX() + width));
    box.top = static_cast<int>(std::floor(kScreenHeight - caret.maxY()));
    box.bottom = static_cast<int>(std::ceil(kScreenHeight - caret.minY()));
    box.left = std::clamp(box.left, 0, 1440);
    box.right = std::clamp(box.right, 0, 1440);
    box.top = std::clamp(box.top, 0, static_cast<int>(kScreenHeight));
    box.bottom = std::clamp(box.bottom, 0, static_cast<int>(kScreenHeight));
    return box;
}

int AppScenario::changedPixels(const Bitmap& before, const Bitmap& after, const PixelBox& box) {
    int count = 0;
    for (int y = box.top; y < box.bottom && y < before.height && y < after.height; ++y) {
        for (int x = box.left; x < box.right && x < before.width && x < after.width; ++x) {
            const auto* a = before.pixel(x, y);
            const auto* b = after.pixel(x, y);
            int difference = 0;
            for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(int(a[c]) - int(b[c])));
            if (difference > 40) ++count;
        }
    }
    return count;
}

int AppScenario::firstChangedColumn(const Bitmap& before, const Bitmap& after, const PixelBox& box) {
    for (int x = box.left; x < box.right && x < before.width && x < after.width; ++x) {
        PixelBox column{x, box.top, x + 1, box.bottom};
        if (changedPixels(before, after, column) > 0) return x;
    }
    return -1;
}

int AppScenario::inkPixels(const Bitmap& bitmap, const PixelBox& box) {
    if (box.left >= bitmap.width || box.top >= bitmap.height || box.right <= box.left || box.bottom <= box.top)
        return 0;
    // The colour at the far right end of the box's middle row is taken as
    // the field's background.
    const auto* background = bitmap.pixel(std::min(box.right, bitmap.width) - 1, (box.top + box.bottom) / 2);
    int count = 0;
    for (int y = box.top; y < box.bottom && y < bitmap.height; ++y) {
        for (int x = box.left; x < box.right && x < bitmap.width; ++x) {
            const auto* p = bitmap.pixel(x, y);
            int difference = 0;
            for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(int(p[c]) - int(background[c])));
            if (difference > 40) ++count;
        }
    }
    return count;
}

}  // namespace dravel::scenario
