#pragma once

// What a menu offers, read from the views it is built of (buttons, toggles,
// dividers and menus within it), as a desktop's own menus show it: the
// items of a view's context menu (`contextMenu(_:)`) for a status icon's
// menu on a panel, or for tests. Main thread.

#include "Platform/ui/Node.h"

#include <functional>
#include <string>
#include <vector>

namespace dravel::platform::ui {

class ViewHost;

struct MenuItem {
    enum class Kind { action, toggle, divider, submenu };
    Kind kind = Kind::action;
    std::string title;
    bool enabled = true;
    bool checked = false;          // a toggle that is on
    std::vector<MenuItem> items;   // a submenu's
    std::function<void()> act;     // choosing it (a toggle flips)
};

// The items of the views in `container`, in order; groups and sections are
// read through, views of other kinds are left out.
std::vector<MenuItem> menuItems(const Node& container);
// The context menu of the first view in `host`'s tree that has one (empty:
// none), its titles in the desktop's words (DesktopWording).
std::vector<MenuItem> contextMenuItems(const ViewHost& host);

}  // namespace dravel::platform::ui
