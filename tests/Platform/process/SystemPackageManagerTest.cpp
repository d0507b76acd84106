#include "Platform/process/SystemPackageManager.h"

#include <gtest/gtest.h>

#include <set>

namespace dravel::platform {
namespace {

TEST(SystemPackageManagerTest, FoundOnlyAtItsAbsolutePathInOrder) {
    struct Case {
        std::set<std::string> present;
        std::optional<std::string> found;
    } cases[] = {
        {{}, std::nullopt},
        {{"/usr/bin/pacman"}, "pacman"},
        {{"/usr/bin/pacman", "/usr/bin/apt-get"}, "apt-get"},
        {{"/usr/local/bin/apt-get", "/home/user/bin/dnf"}, std::nullopt},
        {{"/sbin/apk"}, "apk"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> looked;
        auto manager = SystemPackageManager::locate([&](const std::filesystem::path& path) {
            looked.push_back(path.string());
            return c.present.contains(path.string());
        });
        EXPECT_EQ(manager ? std::optional(manager->name) : std::nullopt, c.found);
        for (const auto& path : looked) EXPECT_TRUE(path.starts_with("/")) << path;
    }
}

TEST(SystemPackageManagerTest, InstallCommandIsAnArgumentListWithAPlainPackageName) {
    SystemPackageManager apt{"apt-get", "/usr/bin/apt-get", {"-y", "-q", "install"}};
    auto direct = apt.installCommand("aria2", std::nullopt);
    ASSERT_TRUE(direct);
    EXPECT_EQ(*direct, (SystemPackageManager::Command{"apt-get", "/usr/bin/apt-get", {"-y", "-q", "install", "aria2"}, false}));
    auto elevated = apt.installCommand("aria2", std::filesystem::path(SystemPackageManager::elevationProgram));
    ASSERT_TRUE(elevated);
    EXPECT_EQ(*elevated, (SystemPackageManager::Command{"apt-get", "/usr/bin/pkexec",
                                                       {"/usr/bin/apt-get", "-y", "-q", "install", "aria2"}, true}));
    for (const char* bad : {"", "-o", "--allow-unauthenticated", "aria2 curl", "aria2;rm", "Aria2", "../x", ".hidden"})
        EXPECT_FALSE(apt.installCommand(bad, std::nullopt)) << bad;
    for (const char* good : {"aria2", "libstdc++6", "python3.11", "gir1.2-gtk-3.0"})
        EXPECT_TRUE(SystemPackageManager::isPackageName(good)) << good;
}

}  // namespace
}  // namespace dravel::platform
