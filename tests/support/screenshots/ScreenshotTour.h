#pragma once

// The pictures of the documentation, taken from the real windows on the X
// display this process runs on (a private Xvfb server with a window manager,
// as scripts/screenshots starts it): the whole application in this process
// with an empty home folder, its windows driven through their views, each
// picture what the X server shows of the window and its frame; then the
// program as a person starts it, writing ghost text into the GTK test
// application.

#include "Dravel/app/AppDelegate.h"

#include "Platform/defaults/InMemoryDefaults.h"
#include "Platform/loginitem/LoginItemRegistration.h"
#include "Platform/ui/Renderer.h"
#include "Platform/x11/X11World.h"

#include "tests/Platform/x11/XProbe.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dravel::testing {

class ScreenshotTour {
public:
    // Pictures go to `folder`; `home` is the program's empty home folder.
    ScreenshotTour(std::filesystem::path folder, std::filesystem::path home);
    ~ScreenshotTour();

    // Why the tour cannot run (no display, say); empty when it can.
    const std::string& error() const { return error_; }
    // Every picture, in order; the names of those that could not be taken.
    std::vector<std::string> run();

private:
    void onboarding();
    void settings();
    void menuBarWindow();
    void statusIcon();
    void ghostText();

    // Runs the program for `duration` of real time (animations settle).
    void pumpFor(std::chrono::milliseconds duration);
    // Runs the program until `done`, at most `limit` of real time.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20));
    // The window as the screen shows it, its window manager's frame included,
    // written as `name`.png once it shows all it holds.
    void shoot(platform::ui::Window& window, const std::string& name);
    // What the screen shows in an area of root pixels, written as `name`.png.
    void shootArea(platform::Rect pixels, const std::string& name);
    void write(const platform::ui::Bitmap& bitmap, const std::string& name);

    std::filesystem::path folder_;
    std::filesystem::path home_;
    std::string error_;
    std::vector<std::string> failed_;
    std::unique_ptr<platform::x11::X11World> world_;
    std::unique_ptr<XProbe> probe_;
    platform::InMemoryDefaults defaults_;
    platform::InMemoryLoginItem loginItem_;
    std::unique_ptr<AppDelegate> delegate_;
};

}  // namespace dravel::testing
