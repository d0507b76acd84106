#pragma once

// The installed applications' desktop entries (the .desktop files of the
// "applications" folders of the XDG data directories), each with its name
// (localised as the desktop does) and icon, read once, on first use; and the
// entry that names a running application, found as a desktop finds it:
// - by its window's class (WM_CLASS): the entry whose StartupWMClass is the
//   class, then the one whose id is the class or ends with "." and the
//   class (letter case aside: "org.kde.kwrite" for "kwrite");
// - else by its executable: the entry whose Exec starts a program of that
//   name (among several, the one whose id is the program's name, then one
//   that starts it without options, then one shown in menus: the terminal's
//   own entry, not its settings page's), then one whose StartupWMClass is
//   that name.

#include "Platform/foundation/DesktopEntry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::x11 {

class DesktopEntryIndex {
public:
    using Entry = DesktopEntry;

    // A window's WM_CLASS: its instance and class names.
    struct WindowClass {
        std::string instance, className;
    };

    // `dataDirectories` in order of precedence; empty: $XDG_DATA_HOME and
    // $XDG_DATA_DIRS with their defaults. `localeNames`: the names the
    // entries' translations are looked up under (`DesktopEntry::localeNames`);
    // none: this process's.
    explicit DesktopEntryIndex(std::vector<std::filesystem::path> dataDirectories = {},
                               std::optional<std::vector<std::string>> localeNames = std::nullopt);

    // The entry of an application whose windows carry `windows` and whose
    // executable is `executableName`.
    std::optional<Entry> entryForApplication(const std::vector<WindowClass>& windows,
                                             const std::string& executableName) const;
    std::optional<Entry> entryWithIdentifier(const std::string& identifier) const;
    // The entry read from this file: the index's, else the file itself
    // (an application entry anywhere); none when it is no application's.
    std::optional<Entry> entryAtFile(const std::filesystem::path& file) const;

private:
    void load() const;
    std::optional<Entry> entryForWindow(const WindowClass& window) const;
    std::optional<Entry> entryForExecutable(const std::string& executableName) const;
    static std::vector<std::filesystem::path> defaultDataDirectories();

    std::vector<std::filesystem::path> directories_;
    std::vector<std::string> localeNames_;
    mutable bool loaded_ = false;
    mutable std::vector<Entry> entries_;
};

}  // namespace dravel::platform::x11
