#include "Dravel/base/DravelDebugOptions.h"
#include "Dravel/focus/AXTreeDump.h"
#include "Dravel/focus/FocusSnapshotResolver.h"
#include "Dravel/focus/SystemFontMetrics.h"
#include "Platform/foundation/Folders.h"
#include "Platform/sim/SimAccessibility.h"
#include "Platform/sim/SimDesktop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace dravel {
namespace {

namespace fs = std::filesystem;

class AXTreeDumpTest : public ::testing::Test {
protected:
    AXTreeDumpTest() : desktop(clock), coordinates(desktop.screenList()) {
        desktop.setScreens({{Rect(0, 0, 1440, 900), 1, 1}});
        desktop.setTrusted(true);
        app = &desktop.launch({"com.google.Chrome", "Google Chrome", {}});
        window = &app->addWindow("Page", Rect(0, 0, 1000, 800));
        directory = fs::temp_directory_path() / ("dravel-dump-test-" + std::to_string(::getpid()));
        fs::create_directories(directory);
        FocusSnapshotResolver::lastDumpedElementKey().reset();
    }
    ~AXTreeDumpTest() override {
        DravelDebugOptions::setProcess(platform::ProcessInfo({"test"}, {}));
        fs::remove_all(directory);
    }
    sim::SimElement& load(const std::string& json) {
        auto r = desktop.load(*window, nlohmann::json::parse(json));
        EXPECT_TRUE(r) << r.error();
        return **r;
    }
    AXUIElement ax(sim::SimElement& e) {
        return AXUIElement(desktop.accessibility(),
                           static_cast<sim::SimAccessibility&>(desktop.accessibility()).reference(e));
    }
    void resolve(FocusSnapshotResolver& resolver, sim::SimElement& e, const std::string& bundle) {
        (void)resolver.resolveSnapshot(ax(e), {app->processIdentifier(), bundle, "Google Chrome"}, 1);
    }
    fs::path dumpFile() const { return directory / AXTreeDump::fileName; }

    platform::ManualClock clock;
    sim::SimDesktop desktop;
    ScreenCoordinates coordinates;
    FixedAdvanceFontMetrics fonts;
    sim::SimApplication* app = nullptr;
    sim::SimElement* window = nullptr;
    fs::path directory;
};

TEST_F(AXTreeDumpTest, DescribesTheFocusAncestorsAndChildren) {
    auto& field = load(R"({"role": "AXTextArea", "frame": [100, 100, 600, 200],
        "value": "line one\nline two", "selection": [4, 0],
        "children": [{"role": "AXStaticText", "frame": [100, 100, 50, 20], "value": "run"}]})");
    const std::string dump = AXTreeDump::dumpText(ax(field), "Google Chrome", "com.google.Chrome", coordinates,
                                                  platform::WallTime{});
    EXPECT_TRUE(dump.starts_with("========== AX TREE DUMP ==========\nTimestamp: 1970-01-01T00:00:00.000Z\n"
                                 "App: Google Chrome (com.google.Chrome)\n\n-- Focused + ancestors --\n"))
        << dump;
    EXPECT_NE(dump.find("\nAXApplication\n  children: 1\n  AXWindow\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n    AXTextArea\n"), std::string::npos) << dump;  // the focus, deepest
    EXPECT_NE(dump.find("      frame(AX): (100, 100, 600\u00D7200)\n      frame(cocoa): (100, 600, 600\u00D7200)\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  value: \"line one\\nline two\" (len=17)\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  selection: loc=4 len=0\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("BoundsForRange(loc,0): "), std::string::npos) << dump;
    EXPECT_NE(dump.find("-- Children (depth 6) --\n[0] AXStaticText\n[0]   frame(AX): (100, 100, 50\u00D720)\n"), std::string::npos) << dump;
    EXPECT_TRUE(dump.ends_with("========== END DUMP ==========\n"));

    // Long values are cut to 80 characters.
    auto& longField = load(R"({"role": "AXTextField", "frame": [1, 1, 10, 10], "value": ")" + std::string(100, 'x') +
                           R"(", "selection": [0, 0]})");
    const std::string longDump = AXTreeDump::describeAXElement(ax(longField), "", coordinates);
    EXPECT_NE(longDump.find("\"" + std::string(80, 'x') + "\u2026\" (len=100)"), std::string::npos) << longDump;
}

TEST_F(AXTreeDumpTest, DebugModeDumpsEachNewChromeElementOnceOwnerOnly) {
    auto& a = load(R"({"role": "AXTextArea", "frame": [100, 100, 600, 200], "value": "a", "selection": [1, 0]})");
    auto& b = load(R"({"role": "AXTextArea", "frame": [100, 400, 600, 200], "value": "b", "selection": [1, 0]})");
    FocusSnapshotResolver resolver(desktop.accessibility(), coordinates, fonts, clock);
    resolver.setTreeDumpDirectory(directory);

    // Not in debug mode: nothing.
    DravelDebugOptions::setProcess(platform::ProcessInfo({"test"}, {}));
    resolve(resolver, a, "com.google.Chrome");
    EXPECT_FALSE(fs::exists(dumpFile()));

    DravelDebugOptions::setProcess(platform::ProcessInfo({"test", "-dravel-debug"}, {}));
    resolve(resolver, a, "com.google.chrome");  // letter case matters
    EXPECT_FALSE(fs::exists(dumpFile()));
    resolve(resolver, a, "com.google.Chrome");
    ASSERT_TRUE(fs::exists(dumpFile()));
    struct stat st {};
    ASSERT_EQ(::stat(dumpFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    fs::remove(dumpFile());
    resolve(resolver, a, "com.google.Chrome");  // the same element: not again
    EXPECT_FALSE(fs::exists(dumpFile()));
    resolve(resolver, b, "com.google.Chrome");
    EXPECT_TRUE(fs::exists(dumpFile()));
    fs::remove(dumpFile());
    resolve(resolver, a, "com.google.Chrome");  // coming back dumps again
    EXPECT_TRUE(fs::exists(dumpFile()));

    // Without a Desktop nothing is written and nothing fails.
    FocusSnapshotResolver homeless(desktop.accessibility(), coordinates, fonts, clock);
    fs::remove(dumpFile());
    resolve(homeless, b, "com.google.Chrome");
    EXPECT_FALSE(fs::exists(dumpFile()));
}

}  // namespace
}  // namespace dravel
