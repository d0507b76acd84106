#pragma once

// The status icon's menu as panels show it on a secondary click: the items
// of the status item's context menu, served on the session bus under the
// dbusmenu protocol (com.canonical.dbusmenu), which XFCE's status tray, KDE,
// LXQt and the GNOME app-indicator extension read through their own menu
// libraries. Items are numbered in the order they come; a change of the
// items (a title, a check, an item more or less) is announced with a new
// layout revision. Choosing an item runs its action on the run loop, after
// the call that asked for it has been answered. Main thread.

#include "Platform/linux/DBusSession.h"
#include "Platform/log/Logger.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/MenuItems.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _GVariant GVariant;

namespace dravel::platform::x11 {

class StatusItemMenu {
public:
    static constexpr const char* objectPath = "/MenuBar";
    static constexpr const char* interfaceName = "com.canonical.dbusmenu";

    StatusItemMenu(DBusSession& bus, RunLoop& loop, Logger logger);
    ~StatusItemMenu();
    StatusItemMenu(const StatusItemMenu&) = delete;
    StatusItemMenu& operator=(const StatusItemMenu&) = delete;

    // Offers the menu at `objectPath` on the bus (again: nothing happens);
    // false when the bus refused it.
    bool exportMenu();
    void unexportMenu();
    bool isExported() const { return registration_ != 0; }

    // The items the menu offers now.
    void setItems(std::vector<ui::MenuItem> items);
    const std::vector<ui::MenuItem>& items() const { return items_; }
    std::uint32_t revision() const { return revision_; }

private:
    friend struct StatusItemMenuCalls;

    // One item with its number, its parent's number (0: the root) and the
    // numbers of its children.
    struct Entry {
        const ui::MenuItem* item = nullptr;
        std::int32_t parent = 0;
        std::vector<std::int32_t> children;
    };

    void number();
    const Entry* entry(std::int32_t id) const;
    GVariant* layout(std::int32_t id, int depth, const std::vector<std::string>& names) const;
    GVariant* properties(std::int32_t id, const std::vector<std::string>& names) const;
    bool choose(std::int32_t id);

    DBusSession& bus_;
    RunLoop& loop_;
    Logger logger_;
    unsigned registration_ = 0;
    std::vector<ui::MenuItem> items_;
    // Index 0 is the root; item n is entries_[n].
    std::vector<Entry> entries_;
    std::uint32_t revision_ = 1;
    Lifetime lifetime_;  // last: ends before the state its posted work touches
};

}  // namespace dravel::platform::x11
