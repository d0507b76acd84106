#pragma once

// This program's own text views on the simulated desktop: each is a text
// area of a window of this program's application there, so that the
// keyboard types into it while it has the focus and Accessibility reads it
// (value, selection, caret bounds, identifier) as it reads any host's field.
// The application (with this process's identifier and the main bundle's
// identity) joins the desktop with the first view; every view's window is a
// window there with the frame and title of the program's window, gone with
// the window's last view.

#include "Platform/sim/SimDesktop.h"
#include "Platform/ui/NativeTextView.h"

#include <cstdint>
#include <map>
#include <set>
#include <memory>

namespace dravel::sim {

class SimTextViewHost final : public platform::ui::NativeTextViewHost {
public:
    SimTextViewHost(SimDesktop& desktop, std::int32_t processIdentifier);
    ~SimTextViewHost() override;
    SimTextViewHost(const SimTextViewHost&) = delete;
    SimTextViewHost& operator=(const SimTextViewHost&) = delete;

    std::int32_t processIdentifier() const { return processIdentifier_; }

    std::unique_ptr<platform::ui::NativeTextView> makeTextView(
        platform::ui::Window* window, const platform::ui::NativeTextViewConfiguration& configuration) override;
    // A key a real desktop delivered to one of the program's windows: typed
    // into the window's focused view as the desktop's keyboard types into a
    // field (text, Delete, Return in a text area).
    bool keyPressed(platform::ui::Window* window, const platform::ui::KeyPress& key) override;

private:
    class View;
    friend class View;
    struct WindowEntry {
        SimElement* element = nullptr;
        int views = 0;
    };

    SimApplication& application();
    SimElement& windowElement(platform::ui::Window* window);
    void release(platform::ui::Window* window);
    // Display space (y down) from screen space (y up).
    Rect displayRect(Rect screen) const;

    SimDesktop& desktop_;
    std::int32_t processIdentifier_;
    std::map<platform::ui::Window*, WindowEntry> windows_;
    std::set<View*> views_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace dravel::sim
