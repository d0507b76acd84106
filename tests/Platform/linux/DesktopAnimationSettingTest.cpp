#include "Platform/linux/DesktopAnimationSetting.h"

#include "tests/support/desktop/XvfbSession.h"
#include "tests/support/runloop/RealTimePump.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace dravel::platform {
namespace {

namespace fs = std::filesystem;

// The desktop's animation setting, on the suite's private session bus. The
// desktop's settings live in memory for this suite: a change another
// program of the desktop would make is made by the test through GSettings.
class DesktopAnimationSettingTest : public testing::XvfbTest {
public:
    static void SetUpTestSuite() {
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        XvfbTest::SetUpTestSuite();
    }

protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (HasFatalFailure()) return;
        auto opened = DBusSession::open(loop);
        ASSERT_TRUE(opened) << opened.error();
        bus = std::move(*opened);
        config = fs::temp_directory_path() / ("dravel-animations-" + std::to_string(::getpid()));
        fs::remove_all(config);
        fs::create_directories(config / "gtk-3.0");
    }
    void TearDown() override {
        bus.reset();
        fs::remove_all(config);
    }
    bool pump(const std::function<bool()>& done) {
        return testing::pumpUntil(loop, clock, done, std::chrono::seconds(10));
    }
    static bool hasInterfaceSchema() {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
                                         : nullptr;
        if (schema) g_settings_schema_unref(schema);
        return schema != nullptr;
    }
    void writeGtkSetting(const std::string& value) {
        std::ofstream(config / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-enable-animations=" << value << "\n";
    }

    ManualClock clock;
    RunLoop loop{clock};
    std::unique_ptr<DBusSession> bus;
    fs::path config;
};

TEST_F(DesktopAnimationSettingTest, TheDesktopsAnimationSwitchIsReduceMotionFollowedAsItChanges) {
    if (!hasInterfaceSchema()) GTEST_SKIP() << "the desktop's interface schema (gsettings-desktop-schemas) is missing";
    DesktopAnimationSetting setting(bus.get(), {});
    EXPECT_TRUE(setting.followsGSettings());
    EXPECT_FALSE(setting.reduceMotion());
    std::vector<bool> told;
    auto subscription = setting.observe([&](bool reduce) { told.push_back(reduce); });

    GSettings* desktop = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(desktop, "enable-animations", FALSE);
    ASSERT_TRUE(pump([&] { return setting.reduceMotion(); }));
    g_settings_set_boolean(desktop, "enable-animations", TRUE);
    ASSERT_TRUE(pump([&] { return !setting.reduceMotion(); }));
    g_object_unref(desktop);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

TEST_F(DesktopAnimationSettingTest, WithoutTheSchemaTheGtkSettingIsReadAndFollowed) {
    writeGtkSetting("false");
    DesktopAnimationSetting setting(bus.get(), {.schema = "org.dravel.test.NoSuchSchema", .configHome = config});
    EXPECT_FALSE(setting.followsGSettings());
    EXPECT_TRUE(setting.reduceMotion());
    std::vector<bool> told;
    auto subscription = setting.observe([&](bool reduce) { told.push_back(reduce); });
    writeGtkSetting("1");
    ASSERT_TRUE(pump([&] { return !setting.reduceMotion(); }));
    EXPECT_EQ(told, std::vector<bool>{false});
}

TEST_F(DesktopAnimationSettingTest, WithNeitherAnimationsAreOn) {
    DesktopAnimationSetting setting(nullptr, {.schema = "org.dravel.test.NoSuchSchema", .configHome = config});
    EXPECT_FALSE(setting.reduceMotion());
}

}  // namespace
}  // namespace dravel::platform
