#pragma once

#include "Platform/capture/ScreenCapture.h"
#include "Platform/foundation/Geometry.h"
#include "Platform/screens/Screens.h"
#include "Platform/workspace/Workspace.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace dravel {

using platform::Rect;

// Where the System Settings window is, in the screen coordinates windows use
// (origin at the bottom left of the primary screen, y up), and the visible
// frame of the screen that shows it.
struct SystemSettingsWindowSnapshot {
    Rect frame;
    Rect visibleFrame;
    friend bool operator==(const SystemSettingsWindowSnapshot&, const SystemSettingsWindowSnapshot&) = default;
};

// Answers, about three times a second while guidance runs: is System
// Settings frontmost, and where is its largest usable window. Keeps nothing
// between calls. Main thread.
class SystemSettingsWindowLocator {
public:
    static constexpr const char* bundleIdentifier = "com.apple.systempreferences";
    // A usable window is wider and taller than these (strictly).
    static constexpr double minimumWidth = 320;
    static constexpr double minimumHeight = 240;

    // One attached screen: its frame and visible frame (screen space) and the
    // same display's bounds in the window list's space (origin at the top
    // left of the primary display, y down).
    struct ScreenGeometry {
        Rect frame;
        Rect visibleFrame;
        Rect displayBounds;
    };

    SystemSettingsWindowLocator(const platform::Workspace& workspace, const platform::ScreenList& screens,
                                const platform::ScreenCapture& windowList);

    // None when System Settings is not frontmost, not running, or shows no
    // usable window.
    std::optional<SystemSettingsWindowSnapshot> locateSettingsWindow() const;
    bool isSystemSettingsFrontmost() const;
    // The attached screens with a display number, in the system's order.
    std::vector<ScreenGeometry> screenGeometries() const;

    // One window-list entry judged against the System Settings process.
    static std::optional<SystemSettingsWindowSnapshot> candidateSnapshot(const platform::WindowListEntry& entry,
                                                                         std::int32_t ownerProcessIdentifier,
                                                                         const std::vector<ScreenGeometry>& screens);
    // A window-list rectangle in screen space with the visible frame of the
    // screen holding most of it; none when it lies on no screen.
    static std::optional<SystemSettingsWindowSnapshot> snapshot(Rect windowBounds,
                                                                const std::vector<ScreenGeometry>& screens);

private:
    const platform::Workspace& workspace_;
    const platform::ScreenList& screens_;
    const platform::ScreenCapture& windowList_;
};

}  // namespace dravel
