#include "Dravel/context/VisualContextCoordinator.h"

#include "Platform/runloop/Clock.h"
#include "Platform/runloop/RunLoop.h"

#include "ContextTestLogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using CoordinatorResult = std::expected<VisualContextExcerpt, ScreenshotContextGenerationError>;
using ErrorKind = ScreenshotContextGenerationError::Kind;
using Coordinator = VisualContextCoordinator;

// A generator whose requests the test answers itself.
class ScriptedGenerator final : public ScreenshotContextGenerating {
public:
    struct Request {
        FocusedInputSnapshot snapshot;
        VisualContextConfiguration configuration;
        VisualContextStatusHandler onStatusChange;
        platform::CancellationToken cancellation;
        ScreenshotContextCompletion completion;
    };
    void generateContext(const FocusedInputSnapshot& snapshot, const VisualContextConfiguration& configuration,
                         VisualContextStatusHandler onStatusChange, const platform::CancellationToken& cancellation,
                         ScreenshotContextCompletion completion) override {
        requests.push_back({snapshot, configuration, std::move(onStatusChange), cancellation, std::move(completion)});
        if (requests.back().onStatusChange) requests.back().onStatusChange(VisualContextStatus::capturing());
    }
    void answer(CoordinatorResult result) {
        auto& request = requests.back();
        if (result && request.onStatusChange) request.onStatusChange(VisualContextStatus::extractingText());
        auto done = std::move(request.completion);
        done(std::move(result));
    }
    std::vector<Request> requests;
};

FocusedInputSnapshot field(std::string element = "field-1", std::uint64_t sequence = 7) {
    FocusedInputSnapshot s;
    s.applicationName = "Notes";
    s.bundleIdentifier = "com.example.notes";
    s.processIdentifier = 42;
    s.elementIdentifier = std::move(element);
    s.focusChangeSequence = sequence;
    s.windowTitle = "Meeting notes";
    s.precedingText = "Agenda for the meeting";
    return s;
}

struct Report {
    VisualContextStatus status;
    std::optional<std::string> text;
    friend bool operator==(const Report&, const Report&) = default;
};

class VisualContextCoordinatorTest : public ::testing::Test {
protected:
    VisualContextCoordinatorTest()
        : loop(clock, 1),
          coordinator({.generator = generator,
                       .screenRecordingPermissionProvider = [this] { return granted; },
                       .runLoop = loop,
                       .clock = clock,
                       .logger = platform::Logger("com.dravel.app", testing_support::contextLogs())}) {
        testing_support::contextLogs()->clear();
        coordinator.onStateChange = [this](const VisualContextStatus& status, const std::optional<std::string>& text) {
            reports.push_back({status, text});
        };
        coordinator.onInjectedContextReady = [this](const FocusedInputIdentity& identity) {
            injected.push_back(identity);
        };
        coordinator.refreshContextProvider = [this] { return focused; };
    }
    void advance(platform::Duration duration) {
        for (platform::Duration left = duration; left > 0ns; left -= 10ms) {
            clock.advance(std::min<platform::Duration>(left, 10ms));
            loop.drain();
        }
    }
    // Focuses the field and lets its session settle into a capture.
    void focusAndSettle(const FocusedInputSnapshot& snapshot) {
        focused = snapshot;
        coordinator.update(snapshot, configuration);
        advance(Coordinator::kSettleDelay);
    }
    std::optional<std::string> excerptFor(const FocusedInputSnapshot& snapshot) {
        return coordinator.excerptText(FocusedInputContext(snapshot, 1));
    }
    bool logged(std::string_view message) {
        const auto messages = testing_support::contextMessagesOn("com.dravel.app");
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    platform::ManualClock clock;
    platform::RunLoop loop;
    ScriptedGenerator generator;
    bool granted = true;
    std::optional<FocusedInputSnapshot> focused;
    VisualContextConfiguration configuration = VisualContextConfiguration::wholeWindow();
    std::vector<Report> reports;
    std::vector<FocusedInputIdentity> injected;
    Coordinator coordinator;
};

const std::string kExcerpt = "Quarterly budget review\nTravel costs are due on Friday";

TEST_F(VisualContextCoordinatorTest, SettlesOnceThenCapturesOffTheCallersTurnAndServesTheExcerpt) {
    const auto snapshot = field();
    focused = snapshot;
    coordinator.update(snapshot, configuration);
    loop.drain();
    EXPECT_TRUE(generator.requests.empty());
    advance(100ms);
    coordinator.update(snapshot, configuration);  // does not restart the wait
    advance(140ms);
    EXPECT_TRUE(generator.requests.empty());
    advance(10ms);
    ASSERT_EQ(generator.requests.size(), 1u);
    EXPECT_EQ(generator.requests[0].configuration, configuration);
    EXPECT_TRUE(coordinator.isCapturing());

    generator.answer(VisualContextExcerpt{kExcerpt});
    EXPECT_FALSE(coordinator.isCapturing());
    EXPECT_EQ(coordinator.status(), VisualContextStatus::ready());
    EXPECT_EQ(reports.back(), (Report{VisualContextStatus::ready(), kExcerpt}));
    EXPECT_EQ(injected, (std::vector<FocusedInputIdentity>{{"field-1", 7}}));
    EXPECT_EQ(excerptFor(snapshot), kExcerpt);
    // Another focus change of the same element, or another element, gets none.
    EXPECT_EQ(excerptFor(field("field-1", 8)), std::nullopt);
    EXPECT_EQ(excerptFor(field("field-2", 7)), std::nullopt);
    // The statuses on the way: the stop before settling, then the capture.
    const std::vector<VisualContextStatus::Kind> kinds{
        VisualContextStatus::Kind::idle, VisualContextStatus::Kind::capturing,
        VisualContextStatus::Kind::extractingText, VisualContextStatus::Kind::ready};
    std::vector<VisualContextStatus::Kind> seen;
    for (const auto& report : reports)
        if (seen.empty() || seen.back() != report.status.kind) seen.push_back(report.status.kind);
    EXPECT_EQ(seen, kinds);
}

TEST_F(VisualContextCoordinatorTest, RefreshesEveryIntervalKeepsJitterAndExpiresStaleExcerpts) {
    focusAndSettle(field());
    generator.answer(VisualContextExcerpt{kExcerpt});

    // 3 s after the capture ended the field is re-read and captured again.
    advance(2990ms);
    EXPECT_EQ(generator.requests.size(), 1u);
    advance(10ms);
    ASSERT_EQ(generator.requests.size(), 2u);
    EXPECT_EQ(coordinator.status(), VisualContextStatus::ready());  // a refresh does not hide the excerpt

    // Recognition noise only: the old text stays, nothing is injected, and
    // the excerpt's lifetime starts again at this capture.
    generator.answer(VisualContextExcerpt{"Quarterly budqet review\nTravel costs are due on Friday"});
    EXPECT_EQ(reports.back(), (Report{VisualContextStatus::ready(), kExcerpt}));
    EXPECT_EQ(injected.size(), 1u);
    EXPECT_TRUE(logged("Visual context refresh kept the current excerpt; only OCR jitter changed"));

    // The next refresh capture never answers: 6 s after the last capture
    // started the excerpt expires and is withdrawn.
    advance(3000ms);
    ASSERT_EQ(generator.requests.size(), 3u);
    advance(2990ms);
    EXPECT_EQ(coordinator.status(), VisualContextStatus::ready());
    advance(10ms);
    EXPECT_EQ(reports.back(), (Report{VisualContextStatus::unavailable(std::string(Coordinator::kExpiredReason)),
                                      std::nullopt}));
    EXPECT_EQ(excerptFor(field()), std::nullopt);

    // A capture that ends 6 s or more after it started is not used.
    advance(3000ms);
    generator.answer(VisualContextExcerpt{kExcerpt});
    EXPECT_EQ(reports.back(),
              (Report{VisualContextStatus::unavailable(std::string(Coordinator::kExpiredBeforeRecognitionReason)),
                      std::nullopt}));
}

TEST_F(VisualContextCoordinatorTest, WithoutARefreshTheExcerptExpiresSixSecondsAfterItsCaptureStarted) {
    coordinator.refreshContextProvider = nullptr;
    focusAndSettle(field());
    advance(2s);  // recognition takes a while
    generator.answer(VisualContextExcerpt{kExcerpt});
    advance(3990ms);
    EXPECT_EQ(excerptFor(field()), kExcerpt);
    advance(10ms);
    EXPECT_EQ(excerptFor(field()), std::nullopt);
    EXPECT_EQ(reports.back(), (Report{VisualContextStatus::unavailable(std::string(Coordinator::kExpiredReason)),
                                      std::nullopt}));
    advance(10s);
    EXPECT_EQ(generator.requests.size(), 1u);
}

TEST_F(VisualContextCoordinatorTest, ASecureFieldNeverStartsACapture) {
    auto secure = field("password", 9);
    secure.isSecure = true;
    focusAndSettle(field());
    generator.answer(VisualContextExcerpt{kExcerpt});
    // Focus moves to a secure field: everything stops and stays stopped.
    focused = secure;
    coordinator.update(secure, configuration);
    EXPECT_EQ(reports.back(), (Report{VisualContextStatus::idle(), std::nullopt}));
    advance(20s);
    EXPECT_EQ(generator.requests.size(), 1u);
    EXPECT_EQ(coordinator.status(), VisualContextStatus::idle());
}

TEST_F(VisualContextCoordinatorTest, ARefreshThatFindsTheFieldGoneOrSecureStopsTheSession) {
    for (const bool secureNow : {false, true}) {
        focusAndSettle(field("field-1", secureNow ? 11 : 10));
        generator.answer(VisualContextExcerpt{kExcerpt});
        const std::size_t captures = generator.requests.size();
        if (secureNow) focused->isSecure = true;
        else focused.reset();
        advance(3s);
        EXPECT_EQ(generator.requests.size(), captures) << secureNow;
        EXPECT_EQ(reports.back(), (Report{VisualContextStatus::idle(), std::nullopt})) << secureNow;
    }
}

TEST_F(VisualContextCoordinatorTest, WithoutScreenRecordingNothingIsCapturedUntilItIsGranted) {
    granted = false;
    focusAndSettle(field());
    EXPECT_TRUE(generator.requests.empty());
    EXPECT_EQ(coordinator.status(),
              VisualContextStatus::unavailable(std::string(Coordinator::kPermissionRequiredReason)));
    coordinator.update(field(), configuration);  // still not granted: stays blocked
    advance(1s);
    EXPECT_TRUE(generator.requests.empty());
    granted = true;
    coordinator.update(field(), configuration);
    advance(Coordinator::kSettleDelay);
    EXPECT_EQ(generator.requests.size(), 1u);
}

TEST_F(VisualContextCoordinatorTest, GeneratorErrorsBecomeTheStatusAndRetryAfterTheInterval) {
    struct Row {
        ErrorKind kind;
        VisualContextStatus status;
    };
    const std::vector<Row> rows{
        {ErrorKind::permissionMissing, VisualContextStatus::unavailable("no access")},
        {ErrorKind::unavailable, VisualContextStatus::unavailable("no access")},
        {ErrorKind::failed, VisualContextStatus::failed("no access")},
    };
    std::uint64_t sequence = 20;
    for (const Row& row : rows) {
        focusAndSettle(field("field-1", ++sequence));
        generator.answer(VisualContextExcerpt{kExcerpt});
        advance(3s);
        const std::size_t before = generator.requests.size();
        generator.answer(std::unexpected(ScreenshotContextGenerationError{row.kind, "no access"}));
        EXPECT_EQ(reports.back(), (Report{row.status, std::nullopt}));  // the ready excerpt is withdrawn
        EXPECT_TRUE(logged("Visual context generation error: no access"));
        advance(3s);
        EXPECT_EQ(generator.requests.size(), before + 1);
    }
}

// A condition that lasts (too little text on screen) is logged once, at
// info, not at every refresh; once a capture succeeds it is said again when
// it returns. A failure is a warning.
TEST_F(VisualContextCoordinatorTest, ALastingConditionIsLoggedOnceAtInfoUntilACaptureSucceeds) {
    const std::string reason = "too little text on screen, field 41";
    const std::string line = "Visual context generation error: " + reason;
    auto said = [&] {
        std::vector<platform::LogLevel> levels;
        for (const auto& record : testing_support::contextLogs()->records())
            if (record.message == line) levels.push_back(record.level);
        return levels;
    };
    focusAndSettle(field("field-41", 41));
    for (int refresh = 0; refresh < 4; ++refresh) {
        generator.answer(std::unexpected(ScreenshotContextGenerationError{ErrorKind::unavailable, reason}));
        advance(3s);
    }
    EXPECT_EQ(said(), std::vector<platform::LogLevel>{platform::LogLevel::info});
    generator.answer(VisualContextExcerpt{kExcerpt});
    advance(3s);
    generator.answer(std::unexpected(ScreenshotContextGenerationError{ErrorKind::unavailable, reason}));
    EXPECT_EQ(said().size(), 2u);
    advance(3s);
    generator.answer(std::unexpected(ScreenshotContextGenerationError{ErrorKind::failed, reason + "!"}));
    const auto records = testing_support::contextLogs()->records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().level, platform::LogLevel::warning);
}

TEST_F(VisualContextCoordinatorTest, StopDuringACaptureDropsItsResult) {
    focusAndSettle(field());
    coordinator.stop();
    EXPECT_EQ(reports.back(), (Report{VisualContextStatus::idle(), std::nullopt}));
    EXPECT_TRUE(generator.requests.back().cancellation.isCancelled());
    const std::size_t reportCount = reports.size();
    generator.answer(VisualContextExcerpt{kExcerpt});
    advance(10s);
    EXPECT_EQ(reports.size(), reportCount);
    EXPECT_EQ(generator.requests.size(), 1u);
    EXPECT_EQ(coordinator.status(), VisualContextStatus::idle());
}

TEST_F(VisualContextCoordinatorTest, AnotherFieldOrConfigurationStartsANewSession) {
    focusAndSettle(field());
    generator.answer(VisualContextExcerpt{kExcerpt});
    // The engine changes: the configuration differs, the session restarts.
    focusAndSettle(field());
    EXPECT_EQ(coordinator.configuration(), configuration);
    configuration = VisualContextConfiguration::focusedArea();
    focusAndSettle(field());
    EXPECT_EQ(generator.requests.size(), 2u);
    EXPECT_EQ(generator.requests.back().configuration, VisualContextConfiguration::focusedArea());
    // Another field while settling: the wait restarts for it.
    coordinator.update(field("field-2", 8), configuration);
    advance(100ms);
    focused = field("field-3", 9);
    coordinator.update(*focused, configuration);
    advance(200ms);
    EXPECT_EQ(generator.requests.size(), 2u);
    advance(50ms);
    ASSERT_EQ(generator.requests.size(), 3u);
    EXPECT_EQ(generator.requests.back().snapshot.elementIdentifier, "field-3");
}

}  // namespace
}  // namespace dravel
