#include "Dravel/history/TypingHistoryArchive.h"

#include "HistoryTestSupport.h"
#include "Platform/foundation/Json.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

constexpr std::string_view kID = "6F9619FF-8B86-4011-B42D-00C04FC964FF";

std::string recordJson(std::string_view extra, std::string_view id = kID, std::string_view created = "736257600.5",
                       std::string_view source = "\"recorded\"", bool withText = true) {
    std::string json = "{\"id\":\"" + std::string(id) + "\",\"bundleIdentifier\":\"org.sample.notes\",\"createdAt\":" +
                       std::string(created) + ",\"updatedAt\":736257601,\"source\":" + std::string(source);
    if (withText) json += ",\"text\":\"hello world\"";
    json += extra;
    return json + "}";
}

std::string archiveJson(const std::string& records, std::string_view version = "1") {
    return "{\"version\":" + std::string(version) + ",\"records\":[" + records + "]}";
}

TEST(TypingHistoryArchiveTest, OptionalKeysAreLeftOutWhenAbsentAndReadAsAbsentWhenNull) {
    for (std::string_view extra : {"", ",\"domain\":null,\"typedLength\":null"}) {
        auto archive = TypingHistoryArchive::decode(archiveJson(recordJson(extra)));
        ASSERT_TRUE(archive) << extra;
        ASSERT_EQ(archive->records.size(), 1u);
        EXPECT_FALSE(archive->records[0].domain);
        EXPECT_FALSE(archive->records[0].typedLength);
        const std::string encoded = archive->encoded();
        EXPECT_EQ(encoded.find("domain"), std::string::npos);
        EXPECT_EQ(encoded.find("typedLength"), std::string::npos);
        EXPECT_EQ(encoded.find("\": "), std::string::npos) << "compact JSON: " << encoded;
        EXPECT_EQ(encoded.find(", \""), std::string::npos) << "compact JSON: " << encoded;
    }
}

TEST(TypingHistoryArchiveTest, AnyVersionYieldsItsRecordsAndUnknownKeysAreIgnored) {
    for (std::string_view version : {"0", "1", "2"}) {
        auto archive = TypingHistoryArchive::decode(archiveJson(recordJson(",\"mood\":\"fine\""), version));
        ASSERT_TRUE(archive) << version;
        EXPECT_EQ(archive->records.size(), 1u);
    }
}

TEST(TypingHistoryArchiveTest, OneBadRecordFailsTheWholeArchive) {
    const std::string good = recordJson("");
    const std::vector<std::pair<std::string, std::string>> bad{
        {"unknown source", recordJson("", kID, "736257600.5", "\"pasted\"")},
        {"id that is no UUID", recordJson("", "not-a-uuid")},
        {"date as a string", recordJson("", kID, "\"2024-05-01\"")},
        {"no text", recordJson("", kID, "736257600.5", "\"recorded\"", false)},
        {"typed length as text", recordJson(",\"typedLength\":\"5\"")},
        {"domain as a number", recordJson(",\"domain\":7")},
        {"record not an object", "[]"},
    };
    for (const auto& [name, record] : bad)
        EXPECT_FALSE(TypingHistoryArchive::decode(archiveJson(good + "," + record))) << name;
    for (std::string_view text : {"", "null", "[]", "{\"records\":[]}", "{\"version\":1}", "{\"version\":\"1\",\"records\":[]}",
                                  "{\"version\":1,\"records\":{}}", "not json"})
        EXPECT_FALSE(TypingHistoryArchive::decode(text)) << text;
}

TEST(TypingHistoryArchiveTest, ANegativeTypedLengthReadsAsNothingTyped) {
    auto archive = TypingHistoryArchive::decode(archiveJson(recordJson(",\"typedLength\":-7")));
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->records[0].typedLength, 0);
    EXPECT_EQ(archive->records[0].typedText(), "");
}

TEST(TypingHistoryArchiveTest, TypedTextIsThePartBeforeTheCaret) {
    const std::vector<std::pair<std::optional<std::int64_t>, std::string>> cases{
        {5, "hello"}, {11, "hello world"}, {40, "hello world"}, {std::nullopt, "hello world"}, {0, ""}};
    for (const auto& [length, expected] : cases) {
        auto record = testing::makeRecord("hello world", "org.sample.notes", length);
        EXPECT_EQ(record.typedText(), expected);
    }
    auto emoji = testing::makeRecord("a\U0001F44D\U0001F3FDb", "org.sample.notes", 2);
    EXPECT_EQ(emoji.typedText(), "a\U0001F44D\U0001F3FD");
}

TEST(TypingHistoryArchiveTest, EncodingAndDecodingKeepEveryField) {
    // 2024-05-01 12:00:00.123456 UTC.
    const platform::WallTime precise{std::chrono::microseconds(1714564800123456)};
    TypingHistoryArchive archive;
    auto first = testing::makeRecord("Dear team, \"quoted\" and \\ escaped\nline", "org.sample.mail", 12, 0, "docs.sample.test");
    first.createdAt = precise;
    first.updatedAt = precise + std::chrono::microseconds(1);
    auto second = testing::makeRecord("imported text", "unknown");
    second.source = TypingHistoryRecord::Source::imported;
    archive.records = {first, second};
    auto decoded = TypingHistoryArchive::decode(archive.encoded());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, archive);
    EXPECT_NE(archive.encoded().find(first.id.uuidString()), std::string::npos) << "ids in upper case";
}

TEST(TypingHistoryArchiveTest, DefaultPreferencesKeepHistoryOff) {
    TypingHistoryPreferences preferences{false, false, {}};
    EXPECT_EQ(TypingHistoryPreferences::defaults(), preferences);
    preferences.excludedBundleIdentifiers.push_back("org.sample.chat");
    EXPECT_NE(TypingHistoryPreferences::defaults(), preferences);
}

}  // namespace
}  // namespace dravel
