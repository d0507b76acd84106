#include "Platform/sim/SimAccessibility.h"
#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimHosts.h"

#include <gtest/gtest.h>

namespace dravel::sim {
namespace {

using platform::AXElement;
using platform::AXError;
using namespace std::chrono_literals;

// Calls this process answers itself (the process identifier of an element,
// the messaging time-out) take injected latency and failures like host
// requests, counted by name and filter but outside the host-request total.
class SimLocalCallInjectionTest : public ::testing::Test {
protected:
    SimLocalCallInjectionTest() : desktop(clock) {
        desktop.useDefaultScreen();
        app = &desktop.launch({"com.example.app", "App", {}});
        other = &desktop.launch({"com.example.other", "Other", {}});
        field = &app->addWindow("W", platform::Rect(0, 0, 400, 300))
                     .addText("AXTextField", platform::Rect(10, 10, 200, 24), "abc", platform::TextRange{3, 0});
        otherField = &other->addWindow("O", platform::Rect(500, 0, 400, 300))
                          .addText("AXTextField", platform::Rect(510, 10, 200, 24), "xyz", platform::TextRange{0, 0});
    }
    platform::Accessibility& ax() { return desktop.accessibility(); }
    AXElement ref(const SimElement& e) { return SimAccessibility(desktop).reference(e); }

    platform::ManualClock clock;
    SimDesktop desktop;
    SimApplication* app = nullptr;
    SimApplication* other = nullptr;
    SimElement* field = nullptr;
    SimElement* otherField = nullptr;
};

TEST_F(SimLocalCallInjectionTest, ProcessIdentifierTakesLatencyAndFailuresOfItsProcess) {
    const AXElement e = ref(*field);
    desktop.injectLatency({app->processIdentifier(), std::nullopt, "processIdentifier"}, 30ms);
    auto start = clock.now();
    EXPECT_EQ(ax().processIdentifier(e), app->processIdentifier());
    EXPECT_EQ(clock.now() - start, 30ms);
    start = clock.now();
    EXPECT_EQ(ax().processIdentifier(ref(*otherField)), other->processIdentifier());
    EXPECT_EQ(clock.now() - start, 0ms);

    // A process-wide failure covers its elements' process identifiers too.
    desktop.injectFailure({app->processIdentifier(), std::nullopt, std::nullopt}, AXError::invalidUIElement, 1);
    EXPECT_EQ(ax().processIdentifier(e).error(), AXError::invalidUIElement);
    EXPECT_EQ(ax().processIdentifier(e), app->processIdentifier());

    EXPECT_EQ(desktop.callCount("processIdentifier"), 4u);
    EXPECT_EQ(desktop.callCount(SimCallFilter{app->processIdentifier(), std::nullopt, "processIdentifier"}), 3u);
    EXPECT_EQ(desktop.callCount(SimCallFilter{std::nullopt, field->id(), std::nullopt}), 3u);
    EXPECT_EQ(desktop.callCount(), 0u);  // no request reached a host
}

TEST_F(SimLocalCallInjectionTest, MessagingTimeoutCallTakesLatencyAndFailures) {
    const AXElement e = ref(*field);
    desktop.injectFailure({.attribute = "setMessagingTimeout"}, AXError::cannotComplete, 1);
    EXPECT_EQ(ax().setMessagingTimeout(e, 0.05f), AXError::cannotComplete);
    EXPECT_EQ(e.handle()->messagingTimeout, 0.0f);  // the failed call changed nothing
    EXPECT_EQ(ax().setMessagingTimeout(e, 0.05f), AXError::success);
    EXPECT_EQ(e.handle()->messagingTimeout, 0.05f);

    // Nothing waits on a host, so the time-out never cuts the latency short.
    desktop.injectLatency({std::nullopt, field->id(), "setMessagingTimeout"}, 200ms);
    const auto start = clock.now();
    EXPECT_EQ(ax().setMessagingTimeout(e, 0.05f), AXError::success);
    EXPECT_EQ(clock.now() - start, 200ms);

    // The system-wide element: a failure leaves the process-wide time-out alone.
    desktop.injectFailure({std::nullopt, SimDesktop::systemWideIdentity, "setMessagingTimeout"}, AXError::failure, 1);
    EXPECT_EQ(ax().setMessagingTimeout(ax().createSystemWide(), 0.25f), AXError::failure);
    EXPECT_EQ(desktop.processMessagingTimeout, 0.0f);
    EXPECT_EQ(desktop.callCount("setMessagingTimeout"), 4u);
    EXPECT_EQ(desktop.callCount(), 0u);
}

TEST_F(SimLocalCallInjectionTest, HostRequestsCountPerElement) {
    const AXElement e = ref(*field);
    EXPECT_TRUE(ax().copyAttributeValue(e, "AXValue"));
    EXPECT_TRUE(ax().copyAttributeValue(e, "AXValue"));
    EXPECT_TRUE(ax().copyAttributeValue(ref(*otherField), "AXValue"));
    EXPECT_EQ(desktop.callCount(SimCallFilter{std::nullopt, field->id(), "AXValue"}), 2u);
    EXPECT_EQ(desktop.callCount(SimCallFilter{other->processIdentifier(), std::nullopt, std::nullopt}), 1u);
    EXPECT_EQ(desktop.callCount(), 3u);
    desktop.resetCallCounts();
    EXPECT_EQ(desktop.callCount(SimCallFilter{}), 0u);
}

TEST(SimHostsTest, ReadyMadeHostsCarryTheirIdentifiersAndFields) {
    platform::ManualClock clock;
    SimDesktop desktop(clock);
    desktop.useDefaultScreen();
    auto cal = launchCalendar(desktop);
    EXPECT_EQ(cal.app->bundleIdentifier(), "com.apple.iCal");
    std::vector<std::string> identifiers;
    for (SimElement* e : {cal.dateTimeButton, cal.startDatePicker, cal.startTimePicker, cal.endDatePicker, cal.endTimePicker})
        identifiers.push_back(*e->attributes.at("AXIdentifier").get<std::string>());
    EXPECT_EQ(identifiers, (std::vector<std::string>{"date-time-button", "start-datepicker", "start-timepicker",
                                                     "end-datepicker", "end-timepicker"}));
    EXPECT_EQ(cal.dateTimeArea->role, "AXDateTimeArea");
    EXPECT_EQ(cal.titleField->valueUTF8(), "New Event");

    auto term = launchTerminal(desktop);
    EXPECT_EQ(term.app->bundleIdentifier(), "com.apple.Terminal");
    EXPECT_TRUE(term.session->valueUTF8().ends_with("% "));
    EXPECT_EQ(term.session->text->selection, (platform::TextRange{static_cast<long>(toUTF16(term.session->valueUTF8()).size()), 0}));

    auto code = launchEditorWithIntegratedTerminal(desktop, "com.microsoft.VSCode", "Code", false);
    EXPECT_TRUE(code.app->profile().treeRequiresManualAccessibility);
    EXPECT_FALSE(code.app->treeExposed());
    const auto* classes = code.terminalInput->attributes.at("AXDOMClassList").get<platform::AXArray>();
    ASSERT_TRUE(classes);
    EXPECT_EQ(*classes->items.at(0).get<std::string>(), "xterm-helper-textarea");
}

}  // namespace
}  // namespace dravel::sim
