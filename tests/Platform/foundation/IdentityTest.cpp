#include "Platform/foundation/BundleInfo.h"
#include "Platform/foundation/ProcessInfo.h"
#include "Platform/foundation/SecureRandom.h"
#include "Platform/foundation/Uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

namespace dravel::platform {
namespace {

TEST(UuidTest, RandomUUIDsAreVersion4UpperCaseAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const Uuid u = Uuid::random();
        EXPECT_EQ(u.version(), 4);
        EXPECT_EQ(u.bytes()[8] & 0xC0, 0x80);
        const std::string s = u.uuidString();
        ASSERT_EQ(s.size(), 36u);
        EXPECT_EQ(s.find_first_of("abcdef"), std::string::npos) << s;
        EXPECT_EQ(Uuid::parse(s), u);
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(UuidTest, ParsesCanonicalTextOnly) {
    const auto u = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    for (const char* bad : {"", "e621e1f8c36c495a93fc0c247a3e6e5f", "{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}",
                            "e621e1f8-c36c-495a-93fc-0c247a3e6e5g", "e621e1f-8c36c-495a-93fc-0c247a3e6e5f",
                            "e621e1f8-c36c-495a-93fc-0c247a3e6e5f0"}) {
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    }
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_EQ(Uuid().uuidString(), "00000000-0000-0000-0000-000000000000");
}

TEST(SecureRandomTest, IntegersStayInRangeAndCoverIt) {
    std::set<std::int64_t> seen;
    for (int i = 0; i < 400; ++i) {
        auto v = secureRandomInteger(-2, 2);
        ASSERT_TRUE(v);
        EXPECT_GE(*v, -2);
        EXPECT_LE(*v, 2);
        seen.insert(*v);
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(secureRandomInteger(7, 7).value(), 7);
    EXPECT_TRUE(secureRandomInteger(INT64_MIN, INT64_MAX).has_value());
    auto bad = secureRandomInteger(3, 2);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, SecureRandomError::Kind::invalidRange);
    auto bytes = secureRandomBytes(64);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 64u);
    EXPECT_NE(*bytes, std::vector<std::uint8_t>(64, 0));
}

TEST(ProcessInfoTest, ArgumentsAndEnvironmentFromMain) {
    const char* argv[] = {"/usr/bin/Dravel", "-dravel-debug", "--x=1", nullptr};
    const char* envp[] = {"HOME=/home/a", "EMPTY=", "EQ=a=b", "=bad", "noequals", nullptr};
    const ProcessInfo p = ProcessInfo::fromMain(3, argv, envp);
    EXPECT_EQ(p.arguments().size(), 3u);
    EXPECT_TRUE(p.contains("-dravel-debug"));
    EXPECT_FALSE(p.contains("/usr/bin/Dravel"));  // the program path is no option
    EXPECT_FALSE(p.contains("-dravel"));
    EXPECT_EQ(p.environment("HOME"), "/home/a");
    EXPECT_EQ(p.environment("EMPTY"), "");
    EXPECT_EQ(p.environment("EQ"), "a=b");
    EXPECT_FALSE(p.environment("noequals"));
    EXPECT_EQ(p.environmentVariables().size(), 3u);
    EXPECT_EQ(p.processName(), "Dravel");
    EXPECT_EQ(ProcessInfo::fromMain(0, nullptr, nullptr).arguments().size(), 0u);
}

TEST(ProcessInfoTest, CurrentProcessAndHostFacts) {
    const ProcessInfo p = ProcessInfo::current();
    ASSERT_FALSE(p.arguments().empty());
    EXPECT_NE(p.processName().find("platform_foundation_tests"), std::string::npos);
    EXPECT_EQ(ProcessInfo::processIdentifier(), getpid());
    EXPECT_GT(ProcessInfo::physicalMemory(), 0u);
    EXPECT_GE(ProcessInfo::processorCount(), ProcessInfo::activeProcessorCount());
    EXPECT_GE(ProcessInfo::activeProcessorCount(), 1);
    EXPECT_FALSE(ProcessInfo::hostName().empty());
    EXPECT_NE(ProcessInfo::operatingSystemVersionString().find("Linux"), std::string::npos);
    EXPECT_GT(ProcessInfo::operatingSystemVersion().majorVersion, 0);
}

TEST(ProcessInfoTest, ParsesVersionNumbers) {
    struct Case {
        const char* text;
        OperatingSystemVersion version;
    };
    for (const auto& [text, version] : {Case{"12", {12, 0, 0}}, Case{"14.5", {14, 5, 0}},
                                        Case{"6.1.0-18-amd64", {6, 1, 0}}, Case{"15.0.1.9", {15, 0, 1}},
                                        Case{"", {0, 0, 0}}, Case{"rolling", {0, 0, 0}}, Case{"7.", {7, 0, 0}}}) {
        EXPECT_EQ(ProcessInfo::parseOperatingSystemVersion(text), version) << text;
    }
}

TEST(BundleInfoTest, ProgramRecordAndInformationValues) {
    BundleInfo info = BundleInfo::main();
    EXPECT_EQ(info.bundleIdentifier, "com.dravel.app");
    EXPECT_EQ(info.name, "Dravel");
    EXPECT_EQ(info.shortVersion, "1.0.0");
    EXPECT_FALSE(info.buildNumber.empty());
    EXPECT_EQ(info.infoValue("CFBundleIdentifier"), "com.dravel.app");
    EXPECT_EQ(info.infoValue("CFBundleShortVersionString"), "1.0.0");
    EXPECT_FALSE(info.infoValue("SUFeedURL"));
    EXPECT_EQ(info.infoString("SUFeedURL"), "");
    info.infoValues["SUFeedURL"] = "https://example.invalid/appcast.xml";
    info.shortVersion.clear();
    EXPECT_EQ(info.infoString("SUFeedURL"), "https://example.invalid/appcast.xml");
    EXPECT_FALSE(info.infoValue("CFBundleShortVersionString"));
}

}  // namespace
}  // namespace dravel::platform
