#include "Platform/log/LogFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace dravel::platform {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

class LogFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "log-folder-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path root_;
};

TEST_F(LogFolderTest, MakesOrTightensARealFolder) {
    const fs::path fresh = root_ / "state" / "Dravel" / "Logs";
    ASSERT_TRUE(LogFolder::prepare(fresh));
    EXPECT_EQ(modeOf(fresh), 0700u);

    const fs::path loose = root_ / "loose";
    fs::create_directory(loose);
    ::chmod(loose.c_str(), 0755);
    ASSERT_TRUE(LogFolder::prepare(loose));
    EXPECT_EQ(modeOf(loose), 0700u);
}

TEST_F(LogFolderTest, ALinkedFolderIsRefusedAndItsTargetLeftAlone) {
    const fs::path target = root_ / "elsewhere";
    fs::create_directory(target);
    ::chmod(target.c_str(), 0755);
    const fs::path logs = root_ / "Logs";
    fs::create_directory_symlink(target, logs);

    const auto refused = LogFolder::prepare(logs);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FileError::Kind::notADirectory);
    EXPECT_NE(refused.error().description().find("symbolic links"), std::string::npos)
        << refused.error().description();
    EXPECT_EQ(modeOf(target), 0755u);

    // A link to a file, or a dangling one, is refused as well.
    std::ofstream(root_ / "file") << "x";
    fs::create_symlink(root_ / "file", root_ / "FileLink");
    EXPECT_FALSE(LogFolder::prepare(root_ / "FileLink"));
    fs::create_symlink(root_ / "missing", root_ / "Dangling");
    EXPECT_FALSE(LogFolder::prepare(root_ / "Dangling"));
    EXPECT_FALSE(fs::exists(root_ / "missing"));
}

}  // namespace
}  // namespace dravel::platform
