#include "GuidanceTestWorld.h"

#include "Dravel/onboarding/permissions/OnboardingPermissionList.h"
#include "Dravel/onboarding/permissions/PermissionDragSourceView.h"
#include "Dravel/onboarding/permissions/PermissionReminderView.h"
#include "Dravel/onboarding/ui/OnboardingStyle.h"
#include "Dravel/ui/controls/BrandColors.h"
#include "Dravel/onboarding/permissions/WelcomePermissionStepView.h"

#include "Platform/ui/Renderer.h"

#include <filesystem>

namespace dravel {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;
using platform::Rect;
using Emphasis = OnboardingPermissionEmphasis;

class PermissionViewsTest : public dravel::testing::GuidanceTestWorld {
protected:
    std::unique_ptr<Window> show(Node root, Rect content, std::string title = "Onboarding") {
        auto w = std::make_unique<Window>(ui, WindowConfig{.title = std::move(title), .contentRect = content});
        w->setContent(std::move(root));
        w->makeKeyAndOrderFront();
        ui.flush();
        return w;
    }
    std::optional<NodeRef> find(const Query& q) { return inspect.find(q); }
    void grant(bool accessibility, bool screen) {
        world.permissions().setAccessibility(accessibility);
        world.permissions().screenRecording = screen;
        manager->refresh();
        ui.flush();
    }
    std::optional<NodeRef> allow(DravelPermissionKind kind) {
        return find(Query::id(OnboardingPermissionList::allowIdentifier(kind)));
    }
    std::optional<NodeRef> done(DravelPermissionKind kind) {
        return find(Query::id(OnboardingPermissionList::doneIdentifier(kind)));
    }
};

TEST_F(PermissionViewsTest, CardTintsAndButtonsFollowTheEmphasis) {
    const platform::ui::Color accent = brandAccent();
    const platform::ui::Color teal = platform::ui::Color::named(platform::ui::Color::Semantic::teal);
    struct Case {
        Emphasis emphasis;
        DravelPermissionKind kind;
        bool granted, optional;
        platform::ui::Color tile;
    };
    const Case cases[] = {
        {Emphasis::reminder, DravelPermissionKind::accessibility, false, false, platform::ui::Color::orange()},
        {Emphasis::reminder, DravelPermissionKind::accessibility, true, false, accent},
        {Emphasis::reminder, DravelPermissionKind::screenRecording, false, true, teal},
        {Emphasis::setup, DravelPermissionKind::accessibility, false, false, accent},
        {Emphasis::setup, DravelPermissionKind::screenRecording, true, true, teal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnboardingPermissionList::tint(c.emphasis, c.kind, c.granted, c.optional), c.tile);

    // The buttons as drawn: the reminder's required one orange and
    // prominent, its optional one plainly bordered.
    auto list = show(OnboardingPermissionList(*manager, Emphasis::reminder, *guidance).body(), Rect(100, 100, 520, 260));
    auto required = allow(DravelPermissionKind::accessibility);
    auto optional = allow(DravelPermissionKind::screenRecording);
    ASSERT_TRUE(required && optional);
    EXPECT_EQ(required->node()->resolved.buttonStyle, ButtonStyle::borderedProminent);
    EXPECT_EQ(required->node()->resolved.tint, platform::ui::Color::orange());
    EXPECT_EQ(optional->node()->resolved.buttonStyle, ButtonStyle::bordered);
    EXPECT_TRUE(find(Query::withText("Optional")));
    EXPECT_EQ(OnboardingPermissionList::allowButtonLook(Emphasis::setup, true),
              (OnboardingPermissionList::AllowButtonLook{ButtonStyle::borderedProminent, accent}));
}

// Granting while the cards show turns the button into the badge, which
// scales in from 0.6 with the card's spring; both granted leaves no button.
TEST_F(PermissionViewsTest, GrantsTurnButtonsIntoDoneBadgesLive) {
    auto list = show(OnboardingPermissionList(*manager, Emphasis::setup, *guidance).body(), Rect(100, 100, 520, 260));
    ASSERT_TRUE(allow(DravelPermissionKind::accessibility));
    ui.clearTransactions();

    grant(true, false);
    EXPECT_FALSE(allow(DravelPermissionKind::accessibility));
    ASSERT_TRUE(done(DravelPermissionKind::accessibility));
    EXPECT_TRUE(done(DravelPermissionKind::accessibility)->find(Query::withText("Done")));
    const TransactionChange* badge = nullptr;
    const TransactionChange* button = nullptr;
    Animation animation;
    for (const auto& t : ui.transactions()) {
        if (auto* c = t.find(OnboardingPermissionList::doneIdentifier(DravelPermissionKind::accessibility))) {
            badge = c;
            animation = t.animation;
        }
        if (auto* c = t.find(OnboardingPermissionList::allowIdentifier(DravelPermissionKind::accessibility)))
            button = c;
    }
    ASSERT_TRUE(badge && badge->transition);
    EXPECT_EQ(badge->kind, TransactionChange::Kind::inserted);
    EXPECT_EQ(badge->transition->describeInsertion(), "opacity+scale(0.60)");
    EXPECT_EQ(animation, Animation::spring(0.35, 0.7));
    ASSERT_TRUE(button && button->transition);
    EXPECT_EQ(button->kind, TransactionChange::Kind::removed);
    EXPECT_EQ(button->transition->describeRemoval(), "opacity");

    grant(true, true);
    EXPECT_TRUE(done(DravelPermissionKind::screenRecording));
    EXPECT_TRUE(inspect.findAll(Query::withText("Allow")).empty());
}

// Pressed before its frame was reported, "Allow" still starts the guidance:
// the card then shows without its flight.
TEST_F(PermissionViewsTest, AllowBeforeLayoutStartsGuidanceWithoutTheFlight) {
    ui.setReduceMotion(true);
    auto w = std::make_unique<Window>(ui, WindowConfig{.title = "Onboarding", .contentRect = Rect(100, 100, 520, 260)});
    w->setContent(OnboardingPermissionList(*manager, Emphasis::setup, *guidance).body());
    w->makeKeyAndOrderFront();
    // The views are evaluated and revealed, but the main loop has not yet
    // turned to deliver the button's frame on screen.
    w->host()->flush();
    w->host()->flush();
    auto button = allow(DravelPermissionKind::screenRecording);
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->click());
    ASSERT_TRUE(guidance->isGuiding());
    EXPECT_EQ(guidance->guidedPermission(), DravelPermissionKind::screenRecording);
    EXPECT_FALSE(guidance->overlay()->launchAnimation());
    EXPECT_TRUE(cardVisible());
}

TEST_F(PermissionViewsTest, TheReminderButtonFollowsTheRequiredPermissionOnly) {
    int dismissed = 0;
    PermissionReminderView reminder(*manager, *guidance, [&] { ++dismissed; });
    auto w = show(reminder.body(), Rect(300, 200, 540, 420), "Dravel \u2014 Permissions");
    auto title = [&] { return find(Query::id(PermissionReminderView::buttonIdentifier))->title(); };
    EXPECT_EQ(title(), "I'll do this later");
    grant(false, true);
    EXPECT_EQ(title(), "I'll do this later");

    guidance->requestPermission(DravelPermissionKind::accessibility, std::nullopt);
    ui.flush();
    ASSERT_TRUE(find(Query::id(PermissionReminderView::buttonIdentifier))->click());
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(w->isVisible());          // closing is the caller's work
    EXPECT_TRUE(guidance->isGuiding());   // and so is stopping the guidance

    grant(true, true);
    EXPECT_EQ(title(), "Done");
}

TEST_F(PermissionViewsTest, LeavingThePermissionStepEndsItsGuidance) {
    WelcomePermissionStepView step(*manager, *guidance);
    auto w = show(step.body(), Rect(300, 200, 640, 560));
    guidance->requestPermission(DravelPermissionKind::accessibility, std::nullopt);
    ui.flush();
    ASSERT_TRUE(cardVisible());
    // The flow shows another step in its place.
    w->setContent(Text("Template"));
    ui.flush();
    EXPECT_FALSE(guidance->isGuiding());
    EXPECT_EQ(visibleCards(), 0);
}

// Blocks rise into place one after another, 70 ms apart; with reduce motion
// on they are there at once, with no animation at all.
TEST_F(PermissionViewsTest, RevealsStaggerUnlessMotionIsReduced) {
    for (bool reduce : {false, true}) {
        ui.setReduceMotion(reduce);
        ui.clearTransactions();
        WelcomePermissionStepView step(*manager, *guidance);
        auto w = show(step.body(), Rect(300, 200, 640, 560));
        ui.flush();
        std::vector<double> delays;
        for (const auto& t : ui.transactions())
            if (t.animation.curve == AnimationCurve::spring && t.animation.duration == 0.55) delays.push_back(t.animation.delay);
        if (reduce) {
            EXPECT_TRUE(delays.empty());
        } else {
            std::sort(delays.begin(), delays.end());
            ASSERT_EQ(delays.size(), 4u);
            EXPECT_DOUBLE_EQ(delays[0], 0);
            EXPECT_DOUBLE_EQ(delays[1], 0.07);
            EXPECT_DOUBLE_EQ(delays[2], 0.14);
            EXPECT_DOUBLE_EQ(delays[3], 0.28);  // the note keeps its place after the cards
        }
        auto title = find(Query::withText(WelcomePermissionStepView::title));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->opacity(), 1.0) << reduce;
        w->close();
    }
}

TEST_F(PermissionViewsTest, TheDragRowRecoloursWithTheAppearance) {
    guidance->requestPermission(DravelPermissionKind::accessibility, std::nullopt);
    ui.flush();
    auto background = [&] {
        auto row = find(Query::id(PermissionDragSourceView::rowIdentifier));
        const Node* n = row->node();
        auto* bg = n->findModifier<mod::Background>();
        return bg && bg->node->fillPaint ? bg->node->fillPaint->color : platform::ui::Color();
    };
    EXPECT_EQ(background(), PermissionDragSourceView::appearanceColors(ColorScheme::light).background);
    ui.setColorScheme(ColorScheme::dark);
    ui.flush();
    EXPECT_EQ(background(), PermissionDragSourceView::appearanceColors(ColorScheme::dark).background);
}

// The step, the reminder and the guidance card, in light and dark, for a
// person to look at.
TEST_F(PermissionViewsTest, RendersInLightAndDark) {
    const std::filesystem::path dir = DRAVEL_UI_SAMPLE_DIR;
    std::filesystem::create_directories(dir);
    Renderer renderer(ui);
    ui.setReduceMotion(true);
    grant(false, true);
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ui.setColorScheme(scheme);
        const std::string suffix = scheme == ColorScheme::light ? "light" : "dark";
        WelcomePermissionStepView step(*manager, *guidance);
        auto stepWindow = show(step.body().padding(36).background(OnboardingBackdrop()), Rect(300, 200, 640, 560));
        PermissionReminderView reminder(*manager, *guidance, [] {});
        auto reminderWindow = show(reminder.body(), Rect(320, 220, 540, 540), "Dravel \u2014 Permissions");
        guidance->requestPermission(DravelPermissionKind::accessibility, std::nullopt);
        ui.flush();
        ASSERT_TRUE(cardVisible());
        struct Picture {
            Window* window;
            std::string name;
        };
        for (const Picture& p : {Picture{stepWindow.get(), "onboarding-permission-step"},
                                 Picture{reminderWindow.get(), "onboarding-permission-reminder"},
                                 Picture{card(), "onboarding-permission-guidance-card"}}) {
            auto bitmap = renderer.drawWindow(*p.window, 2);
            ASSERT_TRUE(bitmap) << p.name;
            EXPECT_TRUE(renderer.writePNG(*bitmap, dir / (p.name + "-" + suffix + ".png")));
        }
        guidance->stopGuidance();
        stepWindow->close();
        reminderWindow->close();
        ui.flush();
    }
}

}  // namespace
}  // namespace dravel
