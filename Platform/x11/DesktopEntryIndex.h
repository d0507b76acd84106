#pragma once

// The installed applications' desktop entries (the .desktop files of the
// "applications" folders of the XDG data directories), matched to running
// executables: an entry matches when its Exec's program has the executable's
// name (the entry the menu shows that starts it plainly first) or its
// StartupWMClass is that name; each with its name and icon. Read once, on
// first use.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::x11 {

class DesktopEntryIndex {
public:
    struct Entry {
        std::string identifier;  // the desktop-file id without ".desktop"
        std::string name;
        std::filesystem::path file;
        std::string icon;  // Icon: a theme's icon name or a file's path; empty when none
    };

    // `dataDirectories` in order of precedence; empty: $XDG_DATA_HOME and
    // $XDG_DATA_DIRS with their defaults.
    explicit DesktopEntryIndex(std::vector<std::filesystem::path> dataDirectories = {});

    std::optional<Entry> entryForExecutable(const std::string& executableName) const;
    std::optional<Entry> entryWithIdentifier(const std::string& identifier) const;
    // The entry read from this file: the index's, else the file itself
    // (an application entry anywhere); none when it is no application's.
    std::optional<Entry> entryAtFile(const std::filesystem::path& file) const;

private:
    struct Indexed {
        Entry entry;
        std::string program;       // basename of Exec's first word
        bool withOptions = false;  // Exec passes the program more than field codes
        bool notShown = false;     // NoDisplay: the menu does not show it
        std::string startupClass;  // StartupWMClass
    };
    void load() const;
    // An application entry's values; none for another kind of entry or a hidden one.
    static std::optional<Indexed> read(const std::filesystem::path& file, std::string identifier);
    static std::vector<std::filesystem::path> defaultDataDirectories();

    std::vector<std::filesystem::path> directories_;
    mutable bool loaded_ = false;
    mutable std::vector<Indexed> entries_;
};

}  // namespace dravel::platform::x11
