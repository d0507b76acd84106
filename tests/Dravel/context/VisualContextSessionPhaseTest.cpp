#include "Dravel/context/VisualContextSessionPhase.h"

#include <gtest/gtest.h>

#include <functional>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using Phase = VisualContextSessionPhase;
using Stage = VisualContextSessionPhase::CaptureStage;

FocusedInputSessionIdentity surface(std::optional<std::string> url = std::nullopt,
                                    std::optional<std::string> title = std::nullopt,
                                    std::string bundle = "com.example.notes") {
    return FocusedInputSessionIdentity{42, std::move(bundle), 7, std::move(url), std::move(title)};
}

VisualContextSession session(FocusedInputSessionIdentity where = surface()) {
    return VisualContextSession{platform::Uuid::random(), FocusedInputIdentity{"field-1", 7}, std::move(where)};
}

const platform::MonotonicTime kCapturedAt = platform::MonotonicTime{} + 100s;

TEST(VisualContextSessionPhaseTest, StatusAndQueriesOfEveryCase) {
    const VisualContextSession s = session();
    struct Row {
        Phase phase;
        VisualContextStatus status;
        bool hasSession;
        std::optional<std::string> excerpt;
    };
    const std::vector<Row> rows{
        {Phase(Phase::Settling{s.field, s.surface}), VisualContextStatus::idle(), false, std::nullopt},
        {Phase(), VisualContextStatus::idle(), false, std::nullopt},
        {Phase(Phase::Capturing{s, Stage::capturingScreen}), VisualContextStatus::capturing(), true, std::nullopt},
        {Phase(Phase::Capturing{s, Stage::extractingText}), VisualContextStatus::extractingText(), true, std::nullopt},
        {Phase(Phase::Ready{s, {"Inbox"}, kCapturedAt}), VisualContextStatus::ready(), true, "Inbox"},
        {Phase(Phase::BlockedOnPermission{s, "no permission"}), VisualContextStatus::unavailable("no permission"), true,
         std::nullopt},
        {Phase(Phase::Unavailable{s, "nothing"}), VisualContextStatus::unavailable("nothing"), true, std::nullopt},
        {Phase(Phase::Failed{s, "broke"}), VisualContextStatus::failed("broke"), true, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.phase.status(), row.status);
        EXPECT_EQ(row.phase.session(), row.hasSession ? std::optional(s) : std::nullopt);
        EXPECT_EQ(row.phase.latestExcerptText(), row.excerpt);
        // The surface: of the settling field or of the session; none idle.
        EXPECT_EQ(row.phase.surface().has_value(), !row.phase.is<Phase::Idle>());
    }
}

TEST(VisualContextSessionPhaseTest, TransitionsActOnlyOnTheirSession) {
    const VisualContextSession s = session();
    const platform::Uuid other = platform::Uuid::random();
    using Transition = std::function<bool(Phase&, const platform::Uuid&)>;
    const std::vector<std::pair<std::string, Transition>> transitions{
        {"capturing", [](Phase& p, const platform::Uuid& id) { return p.markCapturing(Stage::extractingText, id); }},
        {"blocked", [](Phase& p, const platform::Uuid& id) { return p.markBlockedOnPermission("r", id); }},
        {"unavailable", [](Phase& p, const platform::Uuid& id) { return p.markUnavailable("r", id); }},
        {"failed", [](Phase& p, const platform::Uuid& id) { return p.markFailed("r", id); }},
        {"ready", [](Phase& p, const platform::Uuid& id) { return p.markReady({"new"}, kCapturedAt + 3s, id); }},
    };
    const std::vector<Phase> untouchable{Phase(), Phase(Phase::Settling{s.field, s.surface})};
    for (const auto& [name, transition] : transitions) {
        for (const Phase& start : untouchable) {
            Phase phase = start;
            EXPECT_FALSE(transition(phase, s.id)) << name;
            EXPECT_EQ(phase, start) << name;
        }
        Phase failed(Phase::Failed{s, "broke"});
        const Phase before = failed;
        EXPECT_FALSE(transition(failed, other)) << name;
        EXPECT_EQ(failed, before) << name;
        EXPECT_TRUE(transition(failed, s.id)) << name;
        EXPECT_EQ(failed.session(), s) << name;
    }
}

TEST(VisualContextSessionPhaseTest, AReadyExcerptSurvivesARefreshButNotAFailure) {
    const VisualContextSession s = session();
    Phase phase(Phase::Ready{s, {"Inbox"}, kCapturedAt});
    EXPECT_FALSE(phase.markCapturing(Stage::capturingScreen, s.id));
    EXPECT_EQ(phase, Phase(Phase::Ready{s, {"Inbox"}, kCapturedAt}));

    EXPECT_TRUE(phase.markFailed("broke", s.id));
    EXPECT_EQ(phase.latestExcerptText(), std::nullopt);
    EXPECT_EQ(phase.status(), VisualContextStatus::failed("broke"));
    EXPECT_TRUE(phase.markCapturing(Stage::capturingScreen, s.id));
    EXPECT_EQ(phase.status(), VisualContextStatus::capturing());
    EXPECT_TRUE(phase.markCapturing(Stage::extractingText, s.id));
    EXPECT_EQ(phase.status(), VisualContextStatus::extractingText());
    EXPECT_TRUE(phase.markReady({"Sent"}, kCapturedAt + 3s, s.id));
    EXPECT_EQ(phase, Phase(Phase::Ready{s, {"Sent"}, kCapturedAt + 3s}));
}

TEST(VisualContextSessionPhaseTest, RefreshSurfaceFillsOnlyWhatIsMissing) {
    struct Case {
        std::string name;
        FocusedInputSessionIdentity start;
        FocusedInputSessionIdentity given;
        std::string excerptText;
        FocusedInputSessionIdentity expected;
    };
    const std::vector<Case> cases{
        {"page address filled, title dropped", surface(std::nullopt, "Inbox"), surface("https://mail.example", "Inbox"),
         "Inbox", surface("https://mail.example", std::nullopt)},
        {"title filled", surface(), surface(std::nullopt, "Notes"), "Inbox", surface(std::nullopt, "Notes")},
        {"other title", surface(std::nullopt, "Inbox"), surface(std::nullopt, "Sent"), "Inbox",
         surface(std::nullopt, "Inbox")},
        {"other excerpt", surface(), surface(std::nullopt, "Notes"), "Outbox", surface()},
        {"other process", surface(), FocusedInputSessionIdentity{43, "com.example.notes", 7, std::nullopt, "Notes"},
         "Inbox", surface()},
    };
    for (const auto& c : cases) {
        VisualContextSession s = session(c.start);
        Phase phase(Phase::Ready{s, {"Inbox"}, kCapturedAt});
        phase.refreshSurface(c.given, c.excerptText, s.id);
        s.surface = c.expected;
        EXPECT_EQ(phase, Phase(Phase::Ready{s, {"Inbox"}, kCapturedAt})) << c.name;
    }
    // Only while ready.
    VisualContextSession s = session();
    Phase failed(Phase::Failed{s, "broke"});
    failed.refreshSurface(surface(std::nullopt, "Notes"), "Inbox", s.id);
    EXPECT_EQ(failed.surface(), surface());
}

TEST(VisualContextSessionPhaseTest, SurfaceCompatibility) {
    const FocusedInputSessionIdentity base = surface("https://a.example", "A");
    EXPECT_TRUE(surfacesAreCompatible(base, surface()));
    EXPECT_TRUE(surfacesAreCompatible(base, surface("https://a.example", std::nullopt)));
    EXPECT_FALSE(surfacesAreCompatible(base, surface("https://b.example", "A")));
    EXPECT_FALSE(surfacesAreCompatible(base, surface("https://a.example", "B")));
    EXPECT_FALSE(surfacesAreCompatible(base, surface("https://a.example", "A", "com.example.other")));
    FocusedInputSessionIdentity laterFocus = base;
    laterFocus.focusChangeSequence = 8;
    EXPECT_FALSE(surfacesAreCompatible(base, laterFocus));
}

TEST(VisualContextConfigurationTest, TheTwoSetsOfLimits) {
    EXPECT_EQ(VisualContextConfiguration::focusedArea(),
              (VisualContextConfiguration{700, 1200, 12, 5000, 1500, false}));
    EXPECT_EQ(VisualContextConfiguration::wholeWindow(),
              (VisualContextConfiguration{700, 2400, 12, 12000, 4000, true}));
    VisualContextConfiguration window = VisualContextConfiguration::focusedArea();
    window.capturesEntireWindow = true;
    EXPECT_NE(window, VisualContextConfiguration::focusedArea());
}

}  // namespace
}  // namespace dravel
