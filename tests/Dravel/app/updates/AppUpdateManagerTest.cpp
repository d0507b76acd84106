#include "Dravel/app/updates/AppUpdateManager.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using testing::TestSigningKey;

constexpr const char* notStartedLine = "FeedUpdater not started because updater configuration is incomplete.";
constexpr const char* ignoredLine = "Ignoring manual update check because the updater has not started.";

class AppUpdateManagerTest : public ::testing::Test {
protected:
    platform::ManualClock clock;
    platform::RunLoop loop{clock, 1};
    platform::InMemoryDefaults defaults;
    platform::BundleInfo bundle;
    testing::ScriptedHTTPClient http;
    TestSigningKey key;
    std::shared_ptr<platform::CapturingLogHandler> capture = std::make_shared<platform::CapturingLogHandler>();
    platform::Logger logger{"com.dravel.updates", capture};

    AppUpdateManagerTest() {
        bundle.shortVersion = "1.0.0";
        bundle.infoValues[std::string(FeedUpdater::feedURLKey)] = "https://updates.example.com/feed.json";
        bundle.infoValues[std::string(FeedUpdater::publicKeyKey)] = testing::base64(key.publicKey());
    }
    std::unique_ptr<AppUpdateManager> makeManager() {
        return std::make_unique<AppUpdateManager>(FeedUpdater::Dependencies{bundle, http, loop, defaults, logger},
                                                  logger);
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& r : capture->records()) out.push_back(r.message);
        return out;
    }
    void setLastCheck(platform::WallTime when) {
        defaults.set(FeedUpdater::lastCheckTimeKey, std::chrono::duration<double>(when.time_since_epoch()).count());
    }
    std::string feedWith(const std::string& version) {
        return testing::signedFeed(key, "{\"items\":[" + testing::itemJSON(key, version, "archive") + "]}");
    }
};

TEST_F(AppUpdateManagerTest, ValidationNamesWhatIsMissing) {
    const std::string feedMessage = "Missing or invalid FUFeedURL.";
    const std::string keyMessage = "FUPublicEDKey is missing or still using the placeholder value.";
    const std::string placeholder(FeedUpdater::placeholderPublicKey);
    struct Case {
        std::optional<std::string> feed, key;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases{
        {"https://updates.example.com/feed.json", "k", std::nullopt},
        {std::nullopt, "k", feedMessage},
        {"http://updates.example.com/feed.json", "k", feedMessage},
        {"updates.example.com/feed.json", "k", feedMessage},
        {"file:///tmp/feed.json", "k", feedMessage},
        {"not a url", "k", feedMessage},
        {"https://updates.example.com/feed.json", std::nullopt, keyMessage},
        {"https://updates.example.com/feed.json", placeholder, keyMessage},
        {std::nullopt, placeholder, feedMessage},  // the feed address is named first
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUpdateManager::validateConfiguration(c.feed, c.key), c.message)
            << c.feed.value_or("<none>") << " / " << c.key.value_or("<none>");
}

TEST_F(AppUpdateManagerTest, TrimmedFeedAddressIsAcceptedAndBlankCountsAsMissing) {
    bundle.infoValues[std::string(FeedUpdater::feedURLKey)] = "https://updates.example.com/feed.json\n";
    auto manager = makeManager();
    manager->start();
    EXPECT_TRUE(manager->isStarted());

    bundle.infoValues[std::string(FeedUpdater::feedURLKey)] = "   ";
    capture->clear();
    auto blank = makeManager();
    blank->start();
    EXPECT_FALSE(blank->isStarted());
    EXPECT_EQ(messages(), (std::vector<std::string>{"Missing or invalid FUFeedURL.", notStartedLine}));
}

TEST_F(AppUpdateManagerTest, PlaceholderKeyLeavesTheUpdaterUnstartedAndManualChecksOnlyLog) {
    bundle.infoValues[std::string(FeedUpdater::publicKeyKey)] = std::string(FeedUpdater::placeholderPublicKey);
    auto manager = makeManager();
    manager->start();
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "FUPublicEDKey is missing or still using the placeholder value.", notStartedLine}));
    EXPECT_FALSE(manager->updaterController().updater().isStarted());
    capture->clear();
    manager->requestUpdateCheck();
    EXPECT_EQ(messages(), std::vector<std::string>{ignoredLine});
    clock.advance(48h);
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(AppUpdateManagerTest, PlainHTTPFeedIsAConfigurationError) {
    bundle.infoValues[std::string(FeedUpdater::feedURLKey)] = "http://updates.example.com/feed.json";
    auto manager = makeManager();
    manager->start();
    EXPECT_FALSE(manager->isStarted());
    EXPECT_EQ(messages(), (std::vector<std::string>{"Missing or invalid FUFeedURL.", notStartedLine}));
    clock.advance(48h);
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(AppUpdateManagerTest, KeyThatIsNotAnEd25519KeyIsRefusedByTheFramework) {
    bundle.infoValues[std::string(FeedUpdater::publicKeyKey)] = "c2hvcnQ=";
    auto manager = makeManager();
    manager->start();
    EXPECT_FALSE(manager->isStarted());
    EXPECT_EQ(messages().back(), notStartedLine);
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(AppUpdateManagerTest, LaunchCheckDependsOnTheAgeOfTheLastCheck) {
    struct Case {
        std::optional<std::chrono::hours> age;
        bool expectsCheck;
    };
    for (const auto& c : std::vector<Case>{{23h, false}, {24h, true}, {std::nullopt, true}}) {
        defaults.remove(FeedUpdater::lastCheckTimeKey);
        if (c.age) setLastCheck(clock.wallNow() - *c.age);
        http.sent.clear();
        http.pending.clear();
        capture->clear();
        auto manager = makeManager();
        manager->start();
        EXPECT_TRUE(manager->isStarted());
        EXPECT_EQ(messages(), std::vector<std::string>{"FeedUpdater updater started."});
        EXPECT_EQ(manager->updaterController().updater().automaticCheckInterval(), 86'400s);
        EXPECT_EQ(http.sent.size(), c.expectsCheck ? 1u : 0u) << (c.age ? c.age->count() : -1);
        if (c.expectsCheck) { EXPECT_EQ(http.sent[0].url, "https://updates.example.com/feed.json"); }
    }
}

TEST_F(AppUpdateManagerTest, SecondStartDoesNothing) {
    auto manager = makeManager();
    manager->start();
    capture->clear();
    http.sent.clear();
    manager->start();
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(AppUpdateManagerTest, ManualCheckOffersAVerifiedNewerRelease) {
    setLastCheck(clock.wallNow());
    auto manager = makeManager();
    manager->start();
    ASSERT_TRUE(http.sent.empty());
    manager->requestUpdateCheck();
    ASSERT_EQ(http.pending.size(), 1u);
    http.respond(200, feedWith("1.2.0"));
    loop.drain();
    const auto& result = manager->updaterController().updater().lastResult().get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, UpdateCheckResult::Kind::updateAvailable);
    EXPECT_TRUE(result->userInitiated);
    EXPECT_EQ(result->item->version, "1.2.0");
}

TEST_F(AppUpdateManagerTest, FailedChecksOfferNothing) {
    setLastCheck(clock.wallNow());
    auto manager = makeManager();
    manager->start();
    auto& updater = manager->updaterController().updater();

    manager->requestUpdateCheck();
    http.respond(500, "");
    loop.drain();
    EXPECT_EQ(updater.lastResult().get()->error, UpdateFeedError::badStatus);

    manager->requestUpdateCheck();
    http.fail(platform::HTTPError::Code::cannotConnectToHost);
    loop.drain();
    EXPECT_EQ(updater.lastResult().get()->error, UpdateFeedError::network);

    TestSigningKey stranger;
    manager->requestUpdateCheck();
    http.respond(200, testing::signedFeed(stranger, "{\"items\":[" + testing::itemJSON(stranger, "9.0", "x") + "]}"));
    loop.drain();
    EXPECT_EQ(updater.lastResult().get()->error, UpdateFeedError::signatureMismatch);
    EXPECT_FALSE(updater.lastResult().get()->item);

    manager->requestUpdateCheck();
    http.respond(200, feedWith("1.0.0"));
    loop.drain();
    EXPECT_EQ(updater.lastResult().get()->kind, UpdateCheckResult::Kind::upToDate);
}

TEST_F(AppUpdateManagerTest, UpdaterChecksAgainOneIntervalAfterTheLastCheck) {
    setLastCheck(clock.wallNow() - 23h);
    auto manager = makeManager();
    manager->start();
    EXPECT_TRUE(http.sent.empty());
    clock.advance(59min);
    EXPECT_TRUE(http.sent.empty());
    clock.advance(1min);
    ASSERT_EQ(http.sent.size(), 1u);
    http.respond(200, feedWith("1.0.0"));
    loop.drain();
    clock.advance(24h);
    EXPECT_EQ(http.sent.size(), 2u);
}

TEST_F(AppUpdateManagerTest, DownloadedArchiveIsKeptOnlyWhenItsSignatureChecksOut) {
    setLastCheck(clock.wallNow());
    auto manager = makeManager();
    manager->start();
    auto& updater = manager->updaterController().updater();
    manager->requestUpdateCheck();
    http.respond(200, feedWith("1.2.0"));
    loop.drain();
    const UpdateItem item = *updater.lastResult().get()->item;

    auto dir = std::filesystem::temp_directory_path() / ("dravel-updates-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto destination = dir / "Dravel.tar";
    struct Case {
        std::string body;
        std::optional<UpdateFeedError> error;
    };
    for (const auto& c : std::vector<Case>{{"archive", std::nullopt},
                                           {"archivX", UpdateFeedError::archiveSignatureMismatch},
                                           {"archive!", UpdateFeedError::archiveLengthMismatch}}) {
        http.downloadBody = c.body;
        std::optional<std::expected<std::filesystem::path, UpdateFeedError>> outcome;
        updater.downloadVerifiedArchive(item, destination, [&](auto r) { outcome = std::move(r); });
        loop.drain();
        ASSERT_TRUE(outcome);
        if (c.error) {
            ASSERT_FALSE(*outcome);
            EXPECT_EQ(outcome->error(), *c.error);
            EXPECT_FALSE(std::filesystem::exists(destination)) << c.body;
        } else {
            ASSERT_TRUE(*outcome);
            EXPECT_TRUE(std::filesystem::exists(destination));
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dravel
