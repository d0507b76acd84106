#include "Dravel/input/PermissionManager.h"
#include "InputTestWorld.h"
#include "Platform/sim/SimPower.h"

#include <gtest/gtest.h>

namespace dravel {
namespace {

using namespace std::chrono_literals;

class PermissionManagerTest : public ::testing::Test {
protected:
    testing::InputTestWorld world;
    sim::SimPermissions permissions{world.desktop};
    platform::PassthroughSubject<bool> activation;
    ObserveApplicationActivation observe = [this](std::function<void()> h) {
        return activation.subscribe([h = std::move(h)](bool) { h(); });
    };

    std::vector<std::string> changeRecords() const {
        std::vector<std::string> out;
        for (const auto& r : world.logs->records())
            if (r.message.find("permission changed") != std::string::npos) out.push_back(r.message);
        return out;
    }
};

TEST_F(PermissionManagerTest, LaunchWithoutAccessibilityPolls) {
    permissions.setAccessibility(false);
    PermissionManager manager(permissions, world.runLoop, observe, world.logger("com.dravel.app"));
    EXPECT_FALSE(manager.hasRequiredPermissions());
    EXPECT_TRUE(manager.isPolling());
    EXPECT_TRUE(changeRecords().empty());

    std::vector<bool> heard;
    auto sub = manager.accessibilityGrantedPublisher([&](bool v) {
        heard.push_back(v);
        EXPECT_EQ(manager.accessibilityGranted(), v);
    });
    EXPECT_TRUE(heard.empty());  // delivered on the next turn
    world.runLoop.drain();
    EXPECT_EQ(heard, std::vector<bool>{false});

    permissions.setAccessibility(true);
    world.clock.advance(2s);
    EXPECT_TRUE(manager.accessibilityGranted());
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    EXPECT_FALSE(manager.isPolling());
    EXPECT_EQ(changeRecords(), std::vector<std::string>{"Accessibility permission changed: true"});
}

TEST_F(PermissionManagerTest, LaunchWithBothGrantedLogsTwiceInOrder) {
    permissions.screenRecording = true;
    PermissionManager manager(permissions, world.runLoop, observe, world.logger("com.dravel.app"));
    EXPECT_EQ(changeRecords(), (std::vector<std::string>{"Accessibility permission changed: true",
                                                         "Screen Recording permission changed: true"}));
    EXPECT_FALSE(manager.isPolling());
    manager.refresh();
    manager.refresh();
    EXPECT_EQ(changeRecords().size(), 2u);
}

TEST_F(PermissionManagerTest, RevocationIsNoticedOnActivationAndPollingResumes) {
    PermissionManager manager(permissions, world.runLoop, observe, world.logger("com.dravel.app"));
    permissions.setAccessibility(false);
    world.clock.advance(10s);
    EXPECT_TRUE(manager.accessibilityGranted());  // nothing polls while granted
    activation.send(true);
    EXPECT_FALSE(manager.accessibilityGranted());
    EXPECT_TRUE(manager.isPolling());
}

TEST_F(PermissionManagerTest, ScreenRecordingSubscribersHearTheNewValueBeforeItIsStored) {
    PermissionManager manager(permissions, world.runLoop, observe, world.logger("com.dravel.app"));
    std::vector<std::pair<bool, bool>> heard;  // (value, property at the time)
    auto sub = manager.screenRecordingGrantedPublisher([&](bool v) { heard.emplace_back(v, manager.screenRecordingGranted()); });
    permissions.screenRecording = true;
    world.clock.advance(5s);
    EXPECT_EQ(heard.size(), 1u);  // no change noticed without a refresh
    manager.refresh();
    EXPECT_EQ(heard, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}}));
    EXPECT_FALSE(manager.isPolling());
}

TEST(DravelPermissionKindTest, SettingsAddresses) {
    EXPECT_EQ(systemSettingsURL(DravelPermissionKind::accessibility),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    EXPECT_EQ(systemSettingsURL(DravelPermissionKind::screenRecording),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
    EXPECT_EQ(dravelPermissionKind("Privacy_ScreenCapture"), DravelPermissionKind::screenRecording);
    EXPECT_FALSE(dravelPermissionKind("screenRecording"));
}

}  // namespace
}  // namespace dravel
