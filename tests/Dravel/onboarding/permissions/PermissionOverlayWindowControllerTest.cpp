#include "Dravel/onboarding/permissions/PermissionOverlayPhase.h"
#include "Dravel/onboarding/permissions/PermissionOverlayWindowController.h"

#include "Platform/runloop/Clock.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <cmath>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using platform::Point;
using platform::Rect;
using Action = PermissionOverlayAction;
using Phase = PermissionOverlayPhase;

TEST(PermissionOverlayPhaseTest, ResolvesEachPhaseAgainstTheSettingsWindow) {
    const Rect w(100, 100, 800, 600);
    const Rect other(140, 100, 800, 600);
    struct Case {
        Phase previous;
        std::optional<Rect> window;
        Action action;
        Phase next;
    };
    const Case cases[] = {
        {Phase::notPresented(), std::nullopt, Action::keep, Phase::notPresented()},
        {Phase::notPresented(), w, Action::present, Phase::visible(w)},
        {Phase::hidden(), std::nullopt, Action::keep, Phase::hidden()},
        {Phase::hidden(), w, Action::move, Phase::visible(w)},
        {Phase::visible(w), std::nullopt, Action::hide, Phase::hidden()},
        {Phase::visible(w), w, Action::keep, Phase::visible(w)},
        {Phase::visible(w), other, Action::move, Phase::visible(other)},
    };
    for (const auto& c : cases) {
        const auto [action, next] = Phase::resolve(c.previous, c.window);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(next, c.next);
    }
}

TEST(PermissionOverlayPlacementTest, SitsOverTheLowerPartOfTheWindowInsideTheVisibleFrame) {
    const Rect screen(0, 0, 1440, 876);
    struct Case {
        const char* name;
        Rect settings;
        Rect visible;
        Point origin;
    };
    const Case cases[] = {
        {"wide window: centred right of 170 pt", Rect(100, 300, 900, 500), screen, {357, 314}},
        {"narrow window: 170 pt in", Rect(100, 300, 600, 500), screen, {262, 314}},
        {"bottom below the visible frame", Rect(100, -20, 900, 500), screen, {357, 8}},
        {"far right: kept 8 pt inside", Rect(1200, 300, 900, 500), screen, {1440 - 540 - 8, 314}},
        {"screen too small: the upper bound wins", Rect(0, 0, 900, 500), Rect(0, 0, 400, 100),
         {400 - 540 - 8, 100 - 112 - 8}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PermissionOverlayWindowController::overlayOrigin(c.settings, c.visible), c.origin) << c.name;
}

TEST(PermissionOverlayLaunchAnimationTest, FliesAlongABowedPathAndEndsExactlyOnTheTarget) {
    const platform::MonotonicTime start{};
    const PermissionOverlayLaunchAnimation flight{start, Rect(100, 100, 80, 28), Rect(600, 300, 540, 112)};

    const auto atStart = flight.state(start - 100ms);  // before the start counts as the start
    EXPECT_FALSE(atStart.finished);
    EXPECT_DOUBLE_EQ(atStart.alpha, 0.9);
    EXPECT_EQ(atStart.frame, flight.fromFrame);

    // Half way along the spring the centre lies above both ends.
    const auto middle = flight.state(start + 200ms);
    EXPECT_FALSE(middle.finished);
    EXPECT_GT(middle.alpha, 0.9);
    EXPECT_LT(middle.alpha, 1.0);
    EXPECT_GT(middle.frame.midY(), std::max(flight.fromFrame.midY(), flight.toFrame.midY()) - 1);

    for (auto t : {720ms, 2000ms}) {
        const auto end = flight.state(start + t);
        EXPECT_TRUE(end.finished);
        EXPECT_EQ(end.frame, flight.toFrame);
        EXPECT_EQ(end.alpha, 1.0);
    }

    // The lift is 0.18 of the distance, between 44 and 140 points.
    for (auto [distance, lift] : {std::pair{100.0, 44.0}, std::pair{500.0, 90.0}, std::pair{2000.0, 140.0}}) {
        const PermissionOverlayLaunchAnimation straight{start, Rect(0, 0, 10, 10), Rect(distance, 0, 10, 10)};
        EXPECT_NEAR(straight.interpolatedFrame(0.5).midY(), 5 + lift / 2, 1e-9) << distance;
    }
}

class PermissionOverlayWindowControllerTest : public platform::ui::testing::UITestBase {
protected:
    const SystemSettingsWindowSnapshot settings{Rect(100, 200, 900, 600), Rect(0, 0, 1440, 876)};
    const SystemSettingsWindowSnapshot moved{Rect(300, 150, 900, 600), Rect(0, 0, 1440, 876)};
    int dismissals = 0;
    PermissionOverlayWindowController card{ui, PermissionHostApp("Dravel", "/Applications/Dravel.app", nullptr),
                                           DravelPermissionKind::accessibility, [this] { ++dismissals; }};

    Rect target(const SystemSettingsWindowSnapshot& s) {
        return Rect(PermissionOverlayWindowController::overlayOrigin(s.frame, s.visibleFrame),
                    PermissionOverlayWindowController::cardSize);
    }
    void advance(std::chrono::milliseconds d) {
        clock.advance(d);
        ui.flush();
    }
};

TEST_F(PermissionOverlayWindowControllerTest, WithoutASourceFrameTheCardShowsAtOnce) {
    for (std::optional<Rect> source : {std::optional<Rect>(), std::optional<Rect>(Rect(10, 10, 0, 24)),
                                       std::optional<Rect>(Rect(10, 10, 60, 0))}) {
        card.present(source, settings);
        EXPECT_TRUE(card.window()->isVisible());
        EXPECT_FALSE(card.launchAnimation());
        EXPECT_EQ(card.window()->frame(), target(settings));
        EXPECT_EQ(card.window()->alpha(), 1.0);
        card.hideOverlay();
        EXPECT_FALSE(card.window()->isVisible());
    }
}

TEST_F(PermissionOverlayWindowControllerTest, WithReducedMotionTheCardAppearsInPlace) {
    ui.setReduceMotion(true);
    card.present(Rect(50, 50, 80, 28), settings);
    EXPECT_FALSE(card.launchAnimation());
    EXPECT_FALSE(card.isDisplayLinkRunning());
    EXPECT_EQ(card.window()->frame(), target(settings));
    EXPECT_EQ(card.window()->alpha(), 1.0);
}

// Dragging the window during the flight moves the flight's end; the card
// lands at the new place.
TEST_F(PermissionOverlayWindowControllerTest, AFlightFollowsAWindowMovedMidway) {
    card.present(Rect(50, 50, 80, 28), settings);
    EXPECT_EQ(card.window()->frame(), Rect(50, 50, 80, 28));
    EXPECT_DOUBLE_EQ(card.window()->alpha(), 0.9);
    EXPECT_TRUE(card.isDisplayLinkRunning());
    advance(250ms);
    card.move(moved);
    EXPECT_EQ(card.launchAnimation()->toFrame, target(moved));
    advance(500ms);
    EXPECT_FALSE(card.launchAnimation());
    EXPECT_FALSE(card.isDisplayLinkRunning());
    EXPECT_EQ(card.window()->frame(), target(moved));
    EXPECT_EQ(card.window()->alpha(), 1.0);
}

// A card taken off screen in mid-flight comes back whole: its full size and
// alpha at the window's place, not the shrunken, fading frame it had when
// it was hidden.
TEST_F(PermissionOverlayWindowControllerTest, ACardHiddenMidFlightComesBackAtFullSizeAndAlpha) {
    card.present(Rect(50, 50, 80, 28), settings);
    advance(150ms);
    ASSERT_LT(card.window()->frame().width(), 540);
    card.hideOverlay();
    EXPECT_FALSE(card.launchAnimation());
    EXPECT_FALSE(card.isDisplayLinkRunning());

    card.move(moved);
    EXPECT_TRUE(card.window()->isVisible());
    EXPECT_EQ(card.window()->frame(), target(moved));
    EXPECT_EQ(card.window()->alpha(), 1.0);
}

TEST_F(PermissionOverlayWindowControllerTest, CloseStopsTheFlightAndDismissCallsBackOncePerClick) {
    card.present(Rect(50, 50, 80, 28), settings);
    auto dismiss = must(platform::ui::Query::id(PermissionOverlayContentView::dismissIdentifier));
    ASSERT_TRUE(dismiss.click());
    ASSERT_TRUE(dismiss.click());
    EXPECT_EQ(dismissals, 2);
    EXPECT_TRUE(card.window()->isVisible());  // the callback alone decides

    card.close();
    EXPECT_FALSE(card.launchAnimation());
    EXPECT_FALSE(card.window()->isVisible());
    advance(100ms);
    card.move(moved);  // a closed card stays closed
    EXPECT_TRUE(card.window()->isClosed());
}

}  // namespace
}  // namespace dravel
