#pragma once

// An application as a freedesktop desktop names it: the main group
// ("[Desktop Entry]") of its desktop entry, a .desktop file of type
// Application. Its name is localised as the desktop does it (GLib's
// choice): the first of the locale's names that the entry translates to,
// else its plain Name.

#include "Platform/foundation/ProcessInfo.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dravel::platform {

struct DesktopEntry {
    // The desktop-file id without ".desktop": the file's path below its
    // "applications" folder, "/" written as "-".
    std::string identifier;
    std::filesystem::path file;
    // Name, localised; empty when the entry has none.
    std::string name;
    // Icon: a theme's icon name or a file's path; empty when none.
    std::string icon;
    // The file name of the program Exec starts (its first word, unquoted).
    std::string program;
    // Whether Exec gives that program options ("--preferences"): an entry
    // that starts a program bare is the program's own.
    bool programTakesOptions = false;
    // StartupWMClass: the class its windows carry (WM_CLASS).
    std::string startupWindowClass;
    // NoDisplay: kept out of menus (a helper, a settings page).
    bool noDisplay = false;

    // The entry of the file: none when it cannot be read, is of another type
    // or hidden. `localeNames` as `localeNames(...)` gives them.
    static std::optional<DesktopEntry> read(const std::filesystem::path& file, std::string identifier,
                                            std::span<const std::string> localeNames);

    // The names a desktop looks up translations under, most wanted first:
    // each language of LANGUAGE (unless the locale is C or POSIX), then the
    // locale of LC_ALL, LC_MESSAGES or LANG (the first set), each as
    // lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang.
    static std::vector<std::string> localeNames(const ProcessInfo& process);
};

}  // namespace dravel::platform
