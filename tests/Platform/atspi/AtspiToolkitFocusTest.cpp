// The focus followed in every toolkit of our test applications, however it
// got there: an application started before the program (its focus found at
// the start), one started after it (GTK 4 publishes a new window's focused
// field without a focus event), and a move between its fields.

#include "Platform/atspi/AtspiAccessibility.h"
#include "Platform/atspi/AtspiConnection.h"
#include "tests/support/desktop/AccessibleDesktop.h"
#include "tests/support/desktop/TextFieldsApp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace dravel::platform {
namespace {

using testing::AccessibleDesktopTest;
using testing::TextFieldsApp;
using Toolkit = TextFieldsApp::Toolkit;

class AtspiToolkitFocusTest : public AccessibleDesktopTest, public ::testing::WithParamInterface<Toolkit> {
protected:
    bool waitUntil(AtspiAccessibility& ax, const std::function<bool()>& condition) {
        return testing::waitForAccessibility(ax, condition);
    }
    // Whether the focused element is of `app`'s, in the role (any text role
    // when none is named).
    bool focusedIn(AtspiAccessibility& ax, const TextFieldsApp& app, std::string_view role = {}) {
        const std::optional<AXElement> focused = testing::focusedElement(ax);
        if (!focused) return false;
        const AXElement& e = *focused;
        auto r = ax.copyAttributeValue(e, "AXRole");
        if (ax.processIdentifier(e).value_or(0) != app.processIdentifier() || !r || !r->is<std::string>()) return false;
        const std::string& is = *r->get<std::string>();
        return role.empty() ? is == "AXTextField" || is == "AXTextArea" : is == role;
    }
};

TEST_P(AtspiToolkitFocusTest, TheFocusOfAnApplicationStartedAfterTheProgramIsFollowed) {
    AtspiAccessibility ax(desktop().clock());
    ax.processEvents();
    auto app = TextFieldsApp::launch(desktop().launcher(), GetParam(), 80, 60);
    ASSERT_TRUE(app);
    // A field has the focus from the start (GTK 4's text view, given it
    // before its window showed, without a word of it).
    EXPECT_TRUE(waitUntil(ax, [&] { return focusedIn(ax, *app); }));
    ASSERT_TRUE(app->focus("password"));
    ASSERT_TRUE(app->focus("entry"));
    EXPECT_TRUE(waitUntil(ax, [&] { return focusedIn(ax, *app, "AXTextField"); }));
}

TEST_P(AtspiToolkitFocusTest, TheFocusOfAnApplicationStartedBeforeTheProgramIsFound) {
    auto app = TextFieldsApp::launch(desktop().launcher(), GetParam(), 80, 60);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->focus("view"));
    AtspiAccessibility ax(desktop().clock());
    EXPECT_TRUE(waitUntil(ax, [&] { return focusedIn(ax, *app, "AXTextArea"); }));
}

// A GTK 4 window whose focused view is published only after the window
// became active (gnome-text-editor's page): no focus event comes for it, and
// the searches of the newly active window are over before it is there. The
// person's caret moving in the view, in its focused state, makes it the
// focus.
class AtspiLateViewFocusTest : public AccessibleDesktopTest {};

TEST_F(AtspiLateViewFocusTest, AViewPublishedAfterItsWindowBecameActiveIsFollowedOnceTypedIn) {
    AtspiAccessibility ax(desktop().clock());
    ax.processEvents();
    auto app = TextFieldsApp::launch(desktop().launcher(), Toolkit::gtk4, 80, 60,
                                     TextFieldsApp::ViewCreation::afterActivation);
    ASSERT_TRUE(app);
    auto focusedView = [&] {
        const std::optional<AXElement> focused = testing::focusedElement(ax);
        if (!focused || ax.processIdentifier(*focused).value_or(0) != app->processIdentifier()) return false;
        auto role = ax.copyAttributeValue(*focused, "AXRole");
        return role && role->is<std::string>() && *role->get<std::string>() == "AXTextArea";
    };
    // Updates enough for the window's activation to be heard and searched
    // for as long as the program searches.
    int updates = 0;
    EXPECT_TRUE(testing::waitForAccessibility(ax, [&] { return ++updates > 20; }));
    EXPECT_FALSE(focusedView());
    ASSERT_TRUE(app->publishView());
    // Typed in, then the caret put in a word as a click puts it.
    ASSERT_TRUE(app->type("view", "Hello"));
    ASSERT_TRUE(app->select("view", 3, 3));
    EXPECT_TRUE(testing::waitForAccessibility(ax, focusedView));
}

INSTANTIATE_TEST_SUITE_P(Toolkits, AtspiToolkitFocusTest, ::testing::Values(Toolkit::gtk3, Toolkit::gtk4, Toolkit::qt5),
                         TextFieldsApp::testName);

}  // namespace
}  // namespace dravel::platform
