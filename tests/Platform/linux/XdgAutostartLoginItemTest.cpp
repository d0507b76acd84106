#include "Platform/linux/XdgApplicationEntry.h"
#include "Platform/linux/XdgAutostartLoginItem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace dravel::platform;
namespace fs = std::filesystem;

namespace {

class XdgAutostartLoginItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("dravel-login-" + std::to_string(::getpid()) + "-" +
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

}  // namespace

TEST_F(XdgAutostartLoginItemTest, RegisterWritesAnOwnerOnlyEntryThatMarksLoginLaunches) {
    XdgAutostartLoginItem item(root / "autostart", "/opt/My Apps/Dravel", "Dravel", false);
    ASSERT_FALSE(item.isRegistered());
    ASSERT_TRUE(item.registerForLogin());
    ASSERT_TRUE(item.isRegistered());
    auto text = read(*item.entryPath());
    EXPECT_NE(text.find("Exec=env DRAVEL_LAUNCHED_AS_LOGIN_ITEM=1 \"/opt/My Apps/Dravel\""), std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(item.entryPath()->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(item.unregisterForLogin());
    EXPECT_FALSE(item.isRegistered());
}

TEST_F(XdgAutostartLoginItemTest, FailuresAreReportedNotSwallowed) {
    XdgAutostartLoginItem noHome(std::nullopt, "/usr/bin/Dravel", "Dravel", false);
    EXPECT_FALSE(noHome.registerForLogin());

    XdgAutostartLoginItem relative(root, "Dravel", "Dravel", false);
    EXPECT_FALSE(relative.registerForLogin());

    XdgAutostartLoginItem injected(root, "/usr/bin/Dravel\nExec=rm -rf ~", "Dravel", false);
    EXPECT_FALSE(injected.registerForLogin());
    EXPECT_FALSE(injected.isRegistered());

    // A file where the folder should be.
    std::ofstream(root / "blocked") << "x";
    XdgAutostartLoginItem blocked(root / "blocked", "/usr/bin/Dravel", "Dravel", false);
    EXPECT_FALSE(blocked.registerForLogin());
}

TEST_F(XdgAutostartLoginItemTest, ShellCharactersInThePathAreEscaped) {
    XdgAutostartLoginItem item(root, "/tmp/a\"b$c`d", "Dravel", true);
    ASSERT_TRUE(item.registerForLogin());
    auto text = read(*item.entryPath());
    EXPECT_NE(text.find(R"("/tmp/a\\"b\\$c\\`d")"), std::string::npos) << text;
    EXPECT_TRUE(item.wasLaunchedAsLoginItem());
}

namespace {

// The value of `key` in a desktop entry's text.
std::string line(const std::string& text, const std::string& key) {
    const auto at = text.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const auto start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
}

class XdgApplicationEntryTest : public XdgAutostartLoginItemTest {};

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

TEST_F(XdgApplicationEntryTest, APercentSignInThePathIsNoFieldCode) {
    // "%f" would be replaced by a file the desktop hands over, "%%" by "%".
    const fs::path program = "/opt/100%full/bin/Dravel%f";
    XdgApplicationEntry entry(root / "applications", program, "Dravel", std::nullopt);
    ASSERT_EQ(entry.install(), XdgApplicationEntry::Outcome::written);
    EXPECT_EQ(line(read(*entry.entryPath()), "Exec"), R"("/opt/100%%full/bin/Dravel%%f")");
    XdgAutostartLoginItem login(root / "autostart", program, "Dravel", false);
    ASSERT_TRUE(login.registerForLogin());
    EXPECT_EQ(line(read(*login.entryPath()), "Exec"), R"(env DRAVEL_LAUNCHED_AS_LOGIN_ITEM=1 "/opt/100%%full/bin/Dravel%%f")");
}

TEST_F(XdgApplicationEntryTest, TheDesktopsFoldersAndTheEntriesKeepTheirModesWhateverTheUmask) {
    // ~/.config/autostart and ~/.local/share/applications, none there yet.
    const fs::path config = root / ".config";
    const fs::path share = root / ".local" / "share";
    const mode_t old = ::umask(0);
    XdgAutostartLoginItem login(config / "autostart", "/usr/bin/Dravel", "Dravel", false);
    ASSERT_TRUE(login.registerForLogin());
    XdgApplicationEntry entry(share / "applications", "/usr/bin/Dravel", "Dravel", std::nullopt);
    ASSERT_EQ(entry.install(), XdgApplicationEntry::Outcome::written);
    ::umask(old);
    auto modeOf = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    for (const fs::path& folder : {config, config / "autostart", root / ".local", share, share / "applications"})
        EXPECT_EQ(modeOf(folder), 0755u) << folder;
    EXPECT_EQ(modeOf(*login.entryPath()), 0600u);
    EXPECT_EQ(modeOf(*entry.entryPath()), 0600u);
}
