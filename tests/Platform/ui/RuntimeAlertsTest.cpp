#include "Platform/ui/RuntimeAlerts.h"

#include "Platform/ui/ConfirmationDialog.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"
#include "tests/Platform/ui/UITestSupport.h"

#include <gtest/gtest.h>

namespace dravel::platform::ui {
namespace {

class RuntimeAlertsTest : public testing::UITestBase {
protected:
    // The alert's window showing over `window`, if any.
    Window* alertOver(const Window* window) {
        for (Window* alert : ui.alerts().shown())
            if (alert->sheetParent() == window && alert->isVisible()) return alert;
        return nullptr;
    }
    std::string textOf(Window& alert, const char* identifier) {
        auto found = inspect.find(alert, Query::id(identifier));
        return found ? found->text() : std::string();
    }
};

// A link that nothing could open is said over the window it was followed
// from: what happened and what to do, until "OK".
TEST_F(RuntimeAlertsTest, ALinkThatCouldNotOpenIsSaidOverItsWindow) {
    UIRuntime::OpenURLDone pending;
    ui.setOpenURLHandler([&](const std::string&, UIRuntime::OpenURLDone done) { pending = std::move(done); });
    auto window = show(Link("Report Bug", "https://example.org/issues").accessibilityIdentifier("link"));
    ASSERT_TRUE(must(Query::id("link")).click());
    ui.flush();
    ASSERT_TRUE(static_cast<bool>(pending));
    EXPECT_EQ(alertOver(window.get()), nullptr) << "nothing is said before the desktop has answered";
    pending("No web browser is set up on this desktop. Install one, then try again.");
    ui.flush();
    Window* alert = alertOver(window.get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(textOf(*alert, dialogTitleIdentifier), "Couldn\u2019t Open the Link");
    EXPECT_EQ(textOf(*alert, dialogMessageIdentifier),
              "No web browser is set up on this desktop. Install one, then try again.");
    ASSERT_TRUE(inspect.find(*alert, Query::withText("OK"))->click());
    ui.flush();
    EXPECT_TRUE(ui.alerts().shown().empty());

    // An address the desktop took says nothing.
    ASSERT_TRUE(must(Query::id("link")).click());
    ui.flush();
    pending(std::nullopt);
    ui.flush();
    EXPECT_TRUE(ui.alerts().shown().empty());
}

// Without a window of the program's showing, the alert is a small window
// of its own; and an alert goes with the window it was shown over.
TEST_F(RuntimeAlertsTest, WithoutAWindowItStandsAloneAndItGoesWithItsWindow) {
    ui.alerts().show("Couldn\u2019t Show a File Dialog", "Install the desktop portal.");
    ui.flush();
    ASSERT_EQ(ui.alerts().shown().size(), 1u);
    Window* alone = ui.alerts().shown().front();
    EXPECT_EQ(alone->sheetParent(), nullptr);
    EXPECT_TRUE(alone->isVisible());
    EXPECT_EQ(textOf(*alone, dialogMessageIdentifier), "Install the desktop portal.");
    alone->close();
    ui.flush();
    EXPECT_TRUE(ui.alerts().shown().empty()) << "closed by the window manager, it is forgotten";

    auto window = show(Text("Settings"));
    ui.alerts().show("Couldn\u2019t Open the Folder", "No file manager is set up on this desktop.",
                     window->windowNumber());
    ui.flush();
    ASSERT_NE(alertOver(window.get()), nullptr);
    window->close();
    ui.flush();
    EXPECT_TRUE(ui.alerts().shown().empty());
}

}  // namespace
}  // namespace dravel::platform::ui
