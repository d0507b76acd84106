#include "Dravel/app/updates/FeedAddress.h"
#include "Dravel/app/updates/UpdateFeed.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using testing::TestSigningKey;

TEST(FeedAddressTest, OnlyAbsoluteHTTPSAddressesWithAHostPass) {
    const std::vector<std::pair<const char*, bool>> cases{
        {"https://updates.example.com/feed.json", true},
        {"HTTPS://updates.example.com", true},
        {"https://updates.example.com:8443/a?b=c#d", true},
        {"https://[::1]:8443/feed", true},
        {"http://updates.example.com/feed.json", false},
        {"feed.json", false},
        {"/etc/feed.json", false},
        {"file:///etc/passwd", false},
        {"ftp://updates.example.com/feed", false},
        {"https://", false},
        {"https:///feed.json", false},
        {"https://:443/feed", false},
        {"https://exa mple.com/feed", false},
        {"https://example.com:80x/feed", false},
        {"https://example.com\n", false},
        {"", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(isAbsoluteHTTPSAddress(text), ok) << text;
}

TEST(UpdateFeedTest, VersionsCompareByNumericParts) {
    const std::vector<std::tuple<const char*, const char*, int>> cases{
        {"1.2", "1.2.0", 0}, {"1.10", "1.9", 1}, {"2.0", "10.0", -1}, {"1.2.1", "1.2", 1}, {"1.0b", "1.0a", 1},
    };
    for (const auto& [a, b, expected] : cases) EXPECT_EQ(compareVersions(a, b), expected) << a << " vs " << b;
}

TEST(UpdateFeedTest, Base64DecodesAndRefusesOtherText) {
    EXPECT_EQ(decodeBase64("aGk="), (std::vector<std::uint8_t>{'h', 'i'}));
    EXPECT_EQ(decodeBase64("aGk"), (std::vector<std::uint8_t>{'h', 'i'}));
    EXPECT_FALSE(decodeBase64("a*=="));
    EXPECT_FALSE(decodeBase64("a"));
}

class UpdateFeedVerificationTest : public ::testing::Test {
protected:
    TestSigningKey key;
    std::string payload(const std::vector<std::string>& items) {
        std::string out = "{\"items\":[";
        for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
        return out + "]}";
    }
};

TEST_F(UpdateFeedVerificationTest, AVerifiedFeedOffersItsNewestHigherRelease) {
    std::string body = payload({testing::itemJSON(key, "1.1.0", "a"), testing::itemJSON(key, "1.3.0", "bbb"),
                                testing::itemJSON(key, "1.2.0", "cc")});
    auto feed = UpdateFeed::parseVerified(testing::signedFeed(key, body), key.publicKey());
    ASSERT_TRUE(feed) << description(feed.error());
    ASSERT_EQ(feed->items.size(), 3u);
    EXPECT_EQ(feed->newestItem("1.0")->version, "1.3.0");
    EXPECT_FALSE(feed->newestItem("1.3"));  // "1.3" is "1.3.0"
}

TEST_F(UpdateFeedVerificationTest, RefusesWhatItCannotVerify) {
    TestSigningKey other;
    const std::string body = payload({testing::itemJSON(key, "2.0", "x")});
    std::string tampered = testing::signedFeed(key, body);
    tampered.replace(tampered.find("2.0"), 3, "9.0");
    const std::vector<std::pair<std::string, UpdateFeedError>> cases{
        {tampered, UpdateFeedError::signatureMismatch},
        {testing::signedFeed(other, body), UpdateFeedError::signatureMismatch},
        {"{\"payload\":\"" + std::string("{}") + "\"}", UpdateFeedError::malformedFeed},
        {"not json", UpdateFeedError::malformedFeed},
        {testing::signedFeed(key, "{\"items\":[{\"version\":\"2.0\"}]}"), UpdateFeedError::malformedFeed},
        {testing::signedFeed(key, payload({testing::itemJSON(key, "2.0", "x", "http://updates.example.com/a")})),
         UpdateFeedError::invalidArchiveAddress},
    };
    for (const auto& [document, error] : cases) {
        auto feed = UpdateFeed::parseVerified(document, key.publicKey());
        ASSERT_FALSE(feed) << document;
        EXPECT_EQ(feed.error(), error) << document;
    }
    EXPECT_EQ(UpdateFeed::parseVerified(testing::signedFeed(key, body), {1, 2, 3}).error(),
              UpdateFeedError::invalidPublicKey);
}

}  // namespace
}  // namespace dravel
