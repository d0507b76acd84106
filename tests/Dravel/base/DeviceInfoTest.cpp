#include "Dravel/base/DeviceInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace dravel {
namespace {

class ScriptedDeviceInfoSource final : public DeviceInfoSource {
public:
    std::map<std::string, std::string, std::less<>> info;
    std::map<std::string, std::string, std::less<>> system;
    platform::OperatingSystemVersion version{14, 5, 0};
    std::uint64_t memory = 0;

    std::optional<std::string> infoValue(std::string_view key) const override {
        auto it = info.find(key);
        return it == info.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::string> systemValue(std::string_view name) const override {
        auto it = system.find(name);
        return it == system.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    platform::OperatingSystemVersion operatingSystemVersion() const override { return version; }
    std::uint64_t physicalMemoryBytes() const override { return memory; }
};

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(DeviceInfoTest, AppVersionPrefersTheShortVersionWhenNotEmpty) {
    ScriptedDeviceInfoSource source;
    source.info = {{"CFBundleShortVersionString", ""}, {"CFBundleVersion", "42"}};
    EXPECT_EQ(DeviceInfo::current(source).appVersion, "42");
    source.info["CFBundleShortVersionString"] = "1.2.3";
    EXPECT_EQ(DeviceInfo::current(source).appVersion, "1.2.3");
    source.info = {{"CFBundleVersion", ""}};
    EXPECT_EQ(DeviceInfo::current(source).appVersion, std::nullopt);
}

TEST(DeviceInfoTest, VersionTextOmitsAZeroPatch) {
    EXPECT_EQ(DeviceInfo::versionText({15, 0, 0}), "15.0");
    EXPECT_EQ(DeviceInfo::versionText({14, 7, 2}), "14.7.2");
}

TEST(DeviceInfoTest, MemoryRoundsToTheNearestGibibyte) {
    EXPECT_EQ(DeviceInfo::memoryGigabytes(8 * kGiB), 8);
    EXPECT_EQ(DeviceInfo::memoryGigabytes(24 * kGiB), 24);
    EXPECT_EQ(DeviceInfo::memoryGigabytes(kGiB + kGiB / 2), 2);
    EXPECT_EQ(DeviceInfo::memoryGigabytes(kGiB + kGiB / 2 - 1), 1);
    EXPECT_EQ(DeviceInfo::memoryGigabytes(0), std::nullopt);
}

TEST(DeviceInfoTest, SystemValuesAreCutAtNulRepairedAndTrimmed) {
    EXPECT_EQ(DeviceInfo::systemText(std::string("Mac14,2\0garbage", 15)), "Mac14,2");
    EXPECT_EQ(DeviceInfo::systemText(std::string("  Apple M2 Pro \n")), "Apple M2 Pro");
    EXPECT_EQ(DeviceInfo::systemText(std::string("Chip\xFF")), "Chip\uFFFD");
    EXPECT_EQ(DeviceInfo::systemText(std::string(" \0 ", 3)), std::nullopt);
    EXPECT_EQ(DeviceInfo::systemText(std::string()), std::nullopt);
    EXPECT_EQ(DeviceInfo::systemText(std::nullopt), std::nullopt);
}

TEST(DeviceInfoTest, SnapshotReadsEverySource) {
    ScriptedDeviceInfoSource source;
    source.info = {{"CFBundleShortVersionString", "2.0"}};
    source.system = {{"hw.model", std::string("Mac15,3\0", 8)}, {"machdep.cpu.brand_string", "Apple M3"}};
    source.version = {14, 7, 2};
    source.memory = 16 * kGiB;
    DeviceInfo::Snapshot expected{"2.0", "14.7.2", "Mac15,3", "Apple M3", 16};
    EXPECT_EQ(DeviceInfo::current(source), expected);
}

TEST(DeviceInfoTest, QueryItemsFollowTheAddressesOwnAndAreEncoded) {
    DeviceInfo::Snapshot snapshot{"1.0 beta", "14.5", "Mac14,2", "Apple M2 Pro & more=", 8};
    struct Case {
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {"https://example.com/issues",
         "https://example.com/issues?appVersion=1.0%20beta&macosVersion=14.5&model=Mac14%2C2"
         "&chip=Apple%20M2%20Pro%20%26%20more%3D&memoryGB=8"},
        {"https://example.com/issues?labels=bug&x=a%20b#top",
         "https://example.com/issues?labels=bug&x=a%20b&appVersion=1.0%20beta&macosVersion=14.5&model=Mac14%2C2"
         "&chip=Apple%20M2%20Pro%20%26%20more%3D&memoryGB=8#top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(snapshot.appendingQueryItems(c.base), c.expected);
    }
}

TEST(DeviceInfoTest, AnEmptySnapshotLeavesTheAddressAlone) {
    DeviceInfo::Snapshot empty;
    EXPECT_EQ(empty.appendingQueryItems("https://example.com/issues"), "https://example.com/issues");
    EXPECT_EQ(empty.appendingQueryItems("https://example.com/issues?a=1"), "https://example.com/issues?a=1");
    EXPECT_EQ(empty.appendingQueryItems("https://example.com/issues?"), "https://example.com/issues");
    DeviceInfo::Snapshot blanks{"", "", "", "", std::nullopt};
    EXPECT_EQ(blanks.appendingQueryItems("https://example.com/"), "https://example.com/");
}

TEST(DeviceInfoTest, AnAddressThatCannotBeSplitIsReturnedUnchanged) {
    DeviceInfo::Snapshot snapshot{"1.0", {}, {}, {}, {}};
    for (const char* bad : {"https://exa mple.com/", "https://example.com/%zz", "1http://x", "https://x/#a#b",
                            "https://example.com/<issues>"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(snapshot.appendingQueryItems(bad), bad);
        EXPECT_EQ(issueReportLink(bad, snapshot), std::nullopt);
    }
    EXPECT_EQ(issueReportLink(kIssueReportPageAddress, snapshot),
              std::string(kIssueReportPageAddress) + "?appVersion=1.0");
}

TEST(DeviceInfoTest, TheLiveSnapshotHasTheOperatingSystemVersion) {
    DeviceInfo::Snapshot snapshot = DeviceInfo::current();
    ASSERT_TRUE(snapshot.macosVersion);
    EXPECT_FALSE(snapshot.macosVersion->empty());
    EXPECT_TRUE(snapshot.appVersion);
}

}  // namespace
}  // namespace dravel
