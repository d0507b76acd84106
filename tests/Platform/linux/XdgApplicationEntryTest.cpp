#include "Platform/linux/XdgApplicationEntry.h"
#include "Platform/linux/XdgAutostartLoginItem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace dravel::platform;
namespace fs = std::filesystem;

namespace {

class XdgApplicationEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("dravel-menu-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string line(const std::string& text, const std::string& key) {
    const auto at = text.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const auto start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

}  // namespace

TEST_F(XdgApplicationEntryTest, TheMenuEntryStartsTheProgramTheAutostartEntryStarts) {
    const fs::path program = "/opt/My Apps/build/bin/Dravel";
    XdgApplicationEntry entry(root / "applications", program, "Dravel", "/opt/My Apps/build/Resources/DravelLogo.svg");
    ASSERT_EQ(entry.install(), XdgApplicationEntry::Outcome::written);
    const std::string text = read(*entry.entryPath());
    EXPECT_EQ(entry.entryPath(), root / "applications" / "Dravel.desktop");
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\nName=Dravel\n")) << text;
    EXPECT_EQ(line(text, "Icon"), "/opt/My Apps/build/Resources/DravelLogo.svg");
    EXPECT_EQ(line(text, "Terminal"), "false");

    XdgAutostartLoginItem login(root / "autostart", program, "Dravel", false);
    ASSERT_TRUE(login.registerForLogin());
    const std::string autostart = read(*login.entryPath());
    EXPECT_EQ(line(autostart, "Exec"), "env DRAVEL_LAUNCHED_AS_LOGIN_ITEM=1 " + line(text, "Exec")) << text << autostart;

    // Once there, it is left alone; another program's entry is replaced.
    EXPECT_EQ(entry.install(), XdgApplicationEntry::Outcome::unchanged);
    XdgApplicationEntry moved(root / "applications", "/home/me/Dravel/build/bin/Dravel", "Dravel", std::nullopt);
    ASSERT_EQ(moved.install(), XdgApplicationEntry::Outcome::written);
    EXPECT_EQ(line(read(*moved.entryPath()), "Exec"), R"("/home/me/Dravel/build/bin/Dravel")");
    EXPECT_EQ(line(read(*moved.entryPath()), "Icon"), "");
}

TEST_F(XdgApplicationEntryTest, AnEntryThatCannotBeWrittenSafelyIsRefused) {
    EXPECT_FALSE(XdgApplicationEntry(std::nullopt, "/usr/bin/Dravel", "Dravel", std::nullopt).install());
    EXPECT_FALSE(XdgApplicationEntry(root, "Dravel", "Dravel", std::nullopt).install());
    XdgApplicationEntry injected(root, "/usr/bin/Dravel", "Dravel", "/icon.svg\nExec=rm -rf ~");
    EXPECT_FALSE(injected.install());
    EXPECT_FALSE(fs::exists(*injected.entryPath()));
}
