#include "GuidanceTestWorld.h"

#include "Dravel/onboarding/permissions/OnboardingPermissionList.h"
#include "Dravel/onboarding/permissions/PermissionDragSourceView.h"
#include "Dravel/onboarding/permissions/PermissionOverlayContentView.h"
#include "Dravel/onboarding/permissions/WelcomePermissionStepView.h"

namespace dravel {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;
using platform::Point;
using platform::Rect;

class PermissionGuidanceScenarioTest : public dravel::testing::GuidanceTestWorld {
protected:
    // Where the card sits for the System Settings window as it is now.
    Rect expectedCardFrame() {
        const Rect settings = settingsFrameOnScreen();
        const Point origin = PermissionOverlayWindowController::overlayOrigin(
            settings, guidanceScreenVisibleFrame(settings));
        return Rect(origin, PermissionOverlayWindowController::cardSize);
    }
    Rect guidanceScreenVisibleFrame(const Rect& settings) {
        for (const auto& s : world.desktop().screenSpecs())
            if (s.frame.intersects(settings)) return Rect(s.frame.minX(), s.frame.minY(), s.frame.width(), s.frame.height() - 24);
        return Rect();
    }
    std::optional<NodeRef> find(const Query& q) { return inspect.find(q); }
};

// The whole road: a button asks, the system prompt shows, System Settings
// opens at the privacy list, the card flies out of the button and then
// follows the window across moves and displays, the user drags the
// application into the list, the grant arrives and the step's card turns
// into "Done" while the guidance ends.
TEST_F(PermissionGuidanceScenarioTest, GuidesFromTheStepThroughSystemSettingsToTheGrant) {
    WelcomePermissionStepView step(*manager, *guidance);
    Window stepWindow(ui, WindowConfig{.title = "Welcome to Dravel", .contentRect = Rect(300, 200, 640, 560)});
    stepWindow.setContent(step.body());
    stepWindow.makeKeyAndOrderFront();
    ui.flush();

    auto allow = find(Query::id(OnboardingPermissionList::allowIdentifier(DravelPermissionKind::accessibility)));
    ASSERT_TRUE(allow);
    advance(20ms);  // the button's frame on screen is reported on the next turn
    const Rect buttonFrame = allow->screenFrame();
    ASSERT_TRUE(allow->click());
    ui.flush();

    // The system asked first; then System Settings came to the front at the
    // Accessibility list.
    EXPECT_EQ(world.permissions().accessibilityPrompts, 1);
    ASSERT_TRUE(guidance->isGuiding());
    EXPECT_EQ(world.desktop().openedURLs().back(), systemSettingsURL(DravelPermissionKind::accessibility));
    ASSERT_NE(world.systemSettings().application(), nullptr);
    EXPECT_EQ(world.desktop().frontmost(), world.systemSettings().application());
    EXPECT_EQ(world.systemSettings().pane(), std::optional<std::string>("Privacy_Accessibility"));

    // The card starts on the button and flies to its place.
    ASSERT_TRUE(cardVisible());
    ASSERT_TRUE(guidance->overlay()->launchAnimation());
    EXPECT_EQ(guidance->overlay()->launchAnimation()->fromFrame, buttonFrame);
    EXPECT_LT(card()->alpha(), 1.0);
    advance(800ms);
    EXPECT_FALSE(guidance->overlay()->launchAnimation());
    EXPECT_FALSE(guidance->overlay()->isDisplayLinkRunning());
    EXPECT_EQ(card()->frame(), expectedCardFrame());
    EXPECT_EQ(card()->alpha(), 1.0);
    EXPECT_EQ(card()->level(), 25);
    EXPECT_FALSE(card()->canBecomeKey());
    auto instruction = find(Query::id(PermissionOverlayContentView::instructionIdentifier));
    ASSERT_TRUE(instruction);
    EXPECT_EQ(instruction->text(), "Drag Dravel to the list above to allow Accessibility");

    // The user moves the window: the card follows within one tick.
    world.systemSettings().moveWindow(Rect(400, 200, 900, 640));
    advance(300ms);
    EXPECT_EQ(card()->frame(), expectedCardFrame());

    // A second display to the right; the window goes there.
    world.desktop().setScreens({sim::SimScreen{Rect(0, 0, 1440, 900), 2, 1}, sim::SimScreen{Rect(1440, -200, 1920, 1200), 1, 2}});
    world.systemSettings().moveWindow(Rect(1700, 300, 1000, 700));
    advance(300ms);
    EXPECT_EQ(card()->frame(), expectedCardFrame());
    EXPECT_GT(card()->frame().minX(), 1440);

    // Another application comes to the front: the card hides at once;
    // coming back shows it where the window is, without a new flight.
    world.desktop().activate(editorPid);
    ui.flush();
    EXPECT_FALSE(cardVisible());
    world.desktop().activate(world.systemSettings().application()->processIdentifier());
    ui.flush();
    EXPECT_TRUE(cardVisible());
    EXPECT_FALSE(guidance->overlay()->launchAnimation());
    EXPECT_EQ(card()->frame(), expectedCardFrame());

    // The user drags the application from the card into the list.
    auto row = find(Query::id(PermissionDragSourceView::rowIdentifier));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->click());
    ASSERT_TRUE(world.dragAndDrop().isDragging());
    EXPECT_EQ(world.dragAndDrop().items().front().fileURL, std::filesystem::path(bundlePath));
    EXPECT_TRUE(guidance->overlay()->contentView().dragSource()->isRowHidden());
    world.dragAndDrop().moveTo(privacyListCentre());
    EXPECT_EQ(world.dragAndDrop().drop(), DragOperation::copy);
    EXPECT_EQ(world.systemSettings().allowedApplications("Privacy_Accessibility"),
              std::vector<std::filesystem::path>{bundlePath});

    // Within one tick the grant is read, the card closes and the guidance
    // ends; the step's card shows "Done".
    advance(300ms);
    EXPECT_TRUE(manager->accessibilityGranted());
    EXPECT_FALSE(guidance->isGuiding());
    EXPECT_EQ(visibleCards(), 0);
    advance(20ms);
    EXPECT_TRUE(find(Query::id(OnboardingPermissionList::doneIdentifier(DravelPermissionKind::accessibility))));
    EXPECT_FALSE(find(Query::id(OnboardingPermissionList::allowIdentifier(DravelPermissionKind::accessibility))));
    stepWindow.close();
}

TEST_F(PermissionGuidanceScenarioTest, AGrantedPermissionAsksNothingAndOpensNothing) {
    world.permissions().setAccessibility(true);
    guidance->requestPermission(DravelPermissionKind::accessibility, Rect(10, 10, 60, 24));
    EXPECT_EQ(world.permissions().accessibilityPrompts, 0);
    EXPECT_TRUE(world.desktop().openedURLs().empty());
    EXPECT_FALSE(guidance->isGuiding());
}

// The system's own prompt may be enough: no System Settings, no card.
TEST_F(PermissionGuidanceScenarioTest, APromptThatGrantsAtOnceEndsTheRequest) {
    world.permissions().promptsGrant = true;
    guidance->requestPermission(DravelPermissionKind::screenRecording, std::nullopt);
    EXPECT_EQ(world.permissions().screenCapturePrompts, 1);
    EXPECT_TRUE(manager->screenRecordingGranted());
    EXPECT_FALSE(guidance->isGuiding());
    EXPECT_TRUE(world.desktop().openedURLs().empty());
}

// A new request always ends the running session and starts a fresh card
// with its own flight.
TEST_F(PermissionGuidanceScenarioTest, ANewRequestReplacesTheRunningSession) {
    guidance->requestPermission(DravelPermissionKind::screenRecording, Rect(100, 100, 80, 28));
    advance(300ms);
    platform::ui::Window* first = card();
    ASSERT_TRUE(first);

    guidance->requestPermission(DravelPermissionKind::screenRecording, Rect(100, 100, 80, 28));
    ui.flush();
    EXPECT_EQ(visibleCards(), 1);
    ASSERT_NE(card(), first);
    EXPECT_TRUE(guidance->overlay()->launchAnimation());

    guidance->requestPermission(DravelPermissionKind::accessibility, std::nullopt);
    ui.flush();
    EXPECT_EQ(visibleCards(), 1);
    EXPECT_EQ(guidance->guidedPermission(), DravelPermissionKind::accessibility);
    EXPECT_EQ(world.systemSettings().pane(), std::optional<std::string>("Privacy_Accessibility"));
    EXPECT_FALSE(guidance->overlay()->launchAnimation());  // no source frame: shown at once
    EXPECT_TRUE(cardVisible());
}

// Closing the window while System Settings stays frontmost hides the card;
// the session goes on and a new window brings it back.
TEST_F(PermissionGuidanceScenarioTest, ClosingTheWindowHidesTheCardButKeepsTheSession) {
    guidance->requestPermission(DravelPermissionKind::accessibility, std::nullopt);
    ui.flush();
    ASSERT_TRUE(cardVisible());
    world.systemSettings().closeWindow();
    advance(300ms);
    EXPECT_FALSE(cardVisible());
    EXPECT_TRUE(guidance->isGuiding());
    EXPECT_EQ(guidance->overlayPhase(), PermissionOverlayPhase::hidden());

    ui.openURL(systemSettingsURL(DravelPermissionKind::accessibility));
    advance(300ms);
    EXPECT_TRUE(cardVisible());
}

// A window of another application in front of System Settings, or one too
// small to hold the list, gives no place for the card.
TEST_F(PermissionGuidanceScenarioTest, TheCardOnlyShowsForAUsableFrontmostWindow) {
    world.systemSettings().newWindowFrame = Rect(200, 200, 320, 500);
    guidance->requestPermission(DravelPermissionKind::accessibility, std::nullopt);
    advance(300ms);
    EXPECT_FALSE(cardVisible());
    EXPECT_EQ(guidance->overlayPhase(), PermissionOverlayPhase::notPresented());
    world.systemSettings().moveWindow(Rect(200, 200, 321, 241));
    advance(300ms);
    EXPECT_TRUE(cardVisible());
}

TEST_F(PermissionGuidanceScenarioTest, TheDismissButtonEndsTheSessionAndAskingAgainStartsANewOne) {
    guidance->requestPermission(DravelPermissionKind::accessibility, std::nullopt);
    ui.flush();
    auto dismiss = inspect.find(Query::id(PermissionOverlayContentView::dismissIdentifier));
    ASSERT_TRUE(dismiss);
    EXPECT_EQ(dismiss->accessibilityLabel(), "Dismiss");
    ASSERT_TRUE(dismiss->click());
    ui.flush();
    EXPECT_FALSE(guidance->isGuiding());
    advance(600ms);  // the timer is gone with the session
    EXPECT_FALSE(guidance->isGuiding());

    guidance->requestPermission(DravelPermissionKind::accessibility, std::nullopt);
    ui.flush();
    EXPECT_TRUE(guidance->isGuiding());
    EXPECT_TRUE(cardVisible());
}

// A drag that ends anywhere but on the list grants nothing and shows the row
// again: cancelled with Escape, dropped on the desktop, or dropped where
// another application's window covers the list. Only copying is offered.
TEST_F(PermissionGuidanceScenarioTest, ADragThatMissesOrIsCancelledShowsTheRowAgain) {
    guidance->requestPermission(DravelPermissionKind::accessibility, std::nullopt);
    ui.flush();
    auto* source = guidance->overlay()->contentView().dragSource();
    EXPECT_EQ(source->sourceOperationMask(DraggingContext::outsideApplication), DragOperation::copy);
    EXPECT_EQ(source->sourceOperationMask(DraggingContext::withinApplication), DragOperation::copy);

    enum class Ending { cancelled, onTheDesktop, onACoveringWindow };
    for (Ending ending : {Ending::cancelled, Ending::onTheDesktop, Ending::onACoveringWindow}) {
        auto row = inspect.find(Query::id(PermissionDragSourceView::rowIdentifier));
        ASSERT_TRUE(row);
        ASSERT_TRUE(row->click());
        ASSERT_TRUE(world.dragAndDrop().isDragging());
        EXPECT_TRUE(world.dragAndDrop().session()->animatesToStartingPositionsOnCancelOrFail);
        EXPECT_TRUE(source->isRowHidden());
        switch (ending) {
            case Ending::cancelled: world.dragAndDrop().cancel(); break;
            case Ending::onTheDesktop:
                world.dragAndDrop().moveTo(Point{5, 890});  // far from every window
                EXPECT_EQ(world.dragAndDrop().drop(), DragOperation::none);
                break;
            case Ending::onACoveringWindow: {
                // The editor comes to the front with a window over the list.
                auto* editor = world.desktop().application(editorPid);
                editor->addWindow("Covering", world.systemSettings().window()->frame->standardized());
                world.desktop().activate(editorPid);
                world.dragAndDrop().moveTo(privacyListCentre());
                EXPECT_EQ(world.dragAndDrop().drop(), DragOperation::none);
                break;
            }
        }
        EXPECT_FALSE(source->isRowHidden());
        advance(300ms);
        EXPECT_FALSE(manager->accessibilityGranted());
        EXPECT_TRUE(guidance->isGuiding());
        EXPECT_EQ(cardVisible(), ending != Ending::onACoveringWindow);
        EXPECT_TRUE(world.systemSettings().allowedApplications("Privacy_Accessibility").empty());
    }
}

}  // namespace
}  // namespace dravel
