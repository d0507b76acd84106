#pragma once

// System Settings on the simulated desktop. Opening one of its addresses
// ("x-apple.systempreferences:...") launches it when needed, brings it to
// the front and shows the addressed pane in its window (a new window when
// the last one was closed). A privacy pane's window holds the list of
// allowed applications ("AXList", identifier "privacy-list"); dropping an
// application bundle on that list adds it, and adding this program grants
// it the pane's permission. Window frames are in Accessibility space.

#include "Platform/foundation/Geometry.h"
#include "Platform/runloop/Published.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dravel::sim {

class SimDesktop;
class SimApplication;
class SimElement;
class SimPermissions;
class SimDragAndDrop;

class SimSystemSettings {
public:
    static constexpr const char* bundleIdentifier = "com.apple.systempreferences";
    static constexpr const char* applicationName = "System Settings";
    static constexpr const char* addressPrefix = "x-apple.systempreferences:";
    static constexpr const char* privacyListIdentifier = "privacy-list";
    static constexpr const char* accessibilityPane = "Privacy_Accessibility";
    static constexpr const char* screenRecordingPane = "Privacy_ScreenCapture";

    SimSystemSettings(SimDesktop& desktop, SimPermissions& permissions, SimDragAndDrop& dragAndDrop);
    ~SimSystemSettings();
    SimSystemSettings(const SimSystemSettings&) = delete;
    SimSystemSettings& operator=(const SimSystemSettings&) = delete;

    // Opens an address of System Settings; false for any other address.
    bool open(const std::string& url);

    // The running application, its window and the privacy list in it; none
    // while not running or without a window.
    SimApplication* application();
    SimElement* window();
    SimElement* privacyList();
    // The pane shown: the address's query ("Privacy_Accessibility"), or the
    // part after the scheme for other panes.
    const std::optional<std::string>& pane() const { return pane_; }

    // What a person does with the window.
    void moveWindow(platform::Rect frame);
    void closeWindow();
    // The applications a privacy pane allows, in the order they were added.
    std::vector<std::filesystem::path> allowedApplications(const std::string& pane) const;

    // The bundle of this program: dropping it grants this process the pane's
    // permission. Unset: dropping any application bundle does.
    std::optional<std::filesystem::path> thisApplication;
    // Where a new window opens.
    platform::Rect newWindowFrame{180, 120, 780, 620};
    int opens() const { return opens_; }

private:
    SimApplication& ensureRunning();
    void showPane(const std::string& pane);
    void layoutWindow();
    unsigned acceptDrop(platform::Point point, const std::vector<std::filesystem::path>& files);

    SimDesktop& desktop_;
    SimPermissions& permissions_;
    SimDragAndDrop& dragAndDrop_;
    std::int32_t pid_ = 0;
    std::uint64_t windowId_ = 0;
    std::optional<std::string> pane_;
    std::map<std::string, std::vector<std::filesystem::path>> allowed_;
    platform::Subscription dropTarget_;
    int opens_ = 0;
};

}  // namespace dravel::sim
