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
