#include "Platform/sim/SimWorld.h"
#include "Platform/ui/UIRuntime.h"

#include <gtest/gtest.h>

namespace dravel::sim {
namespace {

using platform::Point;
using platform::Rect;
namespace DragOperation = platform::ui::DragOperation;

// Records what a drag source hears.
struct RecordingSource final : platform::ui::DraggingSource {
    unsigned mask = DragOperation::copy;
    std::vector<unsigned> endings;
    int begun = 0;
    unsigned sourceOperationMask(platform::ui::DraggingContext) override { return mask; }
    void draggingSessionWillBegin(Point) override { ++begun; }
    void draggingSessionEnded(Point, unsigned operation) override { endings.push_back(operation); }
};

TEST(SimSystemSettingsTest, AddressesOpenOneApplicationAtTheirPane) {
    SimWorld world;
    world.ui().openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
    auto* app = world.systemSettings().application();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(world.desktop().frontmost(), app);
    EXPECT_EQ(world.systemSettings().pane(), std::optional<std::string>("Privacy_ScreenCapture"));
    EXPECT_NE(world.systemSettings().privacyList(), nullptr);

    // Another pane in the same window; a pane without a list has none.
    world.ui().openURL("x-apple.systempreferences:com.apple.Keyboard-Settings.extension");
    EXPECT_EQ(world.systemSettings().application(), app);
    EXPECT_EQ(world.systemSettings().privacyList(), nullptr);
    EXPECT_EQ(world.ui().openedURLs().size(), 2u);

    // Other addresses reach nothing here.
    world.ui().openURL("https://example.com");
    EXPECT_EQ(world.systemSettings().opens(), 2);
}

// Only a copy of an application bundle dropped on the privacy list adds it;
// this program's bundle grants the permission.
TEST(SimSystemSettingsTest, DropsOnThePrivacyListAddApplicationsAndGrantThisOne) {
    SimWorld world(SimWorld::Options{.accessibilityGranted = false});
    world.systemSettings().thisApplication = "/Applications/Dravel.app";
    world.ui().openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    const Rect list = world.systemSettings().privacyList()->frame->standardized();
    auto drop = [&](std::filesystem::path file, unsigned mask) {
        auto source = std::make_shared<RecordingSource>();
        source->mask = mask;
        auto session = world.dragAndDrop().beginDraggingSession({{file, Rect(0, 0, 10, 10), {10, 10}, nullptr}},
                                                                Point{5, 5}, source);
        EXPECT_NE(session, nullptr);
        EXPECT_EQ(source->begun, 1);
        world.dragAndDrop().moveTo(Point{list.midX(), list.midY()});
        const unsigned performed = world.dragAndDrop().drop();
        EXPECT_EQ(source->endings, std::vector<unsigned>{performed});
        return performed;
    };
    EXPECT_EQ(drop("/Applications/Dravel.app", DragOperation::move), DragOperation::none);
    EXPECT_EQ(drop("/Users/me/notes.txt", DragOperation::copy), DragOperation::none);
    EXPECT_EQ(drop("/Applications/Other.app", DragOperation::copy), DragOperation::copy);
    EXPECT_FALSE(world.permissions().isProcessTrusted());
    EXPECT_EQ(drop("/Applications/Dravel.app", DragOperation::copy | DragOperation::move), DragOperation::copy);
    EXPECT_TRUE(world.permissions().isProcessTrusted());
    EXPECT_EQ(world.systemSettings().allowedApplications("Privacy_Accessibility"),
              (std::vector<std::filesystem::path>{"/Applications/Other.app", "/Applications/Dravel.app"}));
    EXPECT_FALSE(world.permissions().screenRecording);
}

TEST(SimSystemSettingsTest, ADragWhoseSourceIsGoneEndsQuietly) {
    SimWorld world;
    auto source = std::make_shared<RecordingSource>();
    auto session = world.dragAndDrop().beginDraggingSession({{"/Applications/Dravel.app", Rect(), {}, nullptr}},
                                                            Point{5, 5}, source);
    ASSERT_NE(session, nullptr);
    // One session at a time.
    EXPECT_EQ(world.dragAndDrop().beginDraggingSession({{"/x.app", Rect(), {}, nullptr}}, Point{}, source), nullptr);
    source.reset();
    world.dragAndDrop().cancel();
    EXPECT_FALSE(world.dragAndDrop().isDragging());
}

}  // namespace
}  // namespace dravel::sim
