#pragma once

// The installed applications' desktop entries (the .desktop files of the
// "applications" folders of the XDG data directories), matched to running
// executables: an entry matches when its Exec's program has the executable's
// name or its StartupWMClass is that name. Read once, on first use.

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
    };

    // `dataDirectories` in order of precedence; empty: $XDG_DATA_HOME and
    // $XDG_DATA_DIRS with their defaults.
    explicit DesktopEntryIndex(std::vector<std::filesystem::path> dataDirectories = {});

    std::optional<Entry> entryForExecutable(const std::string& executableName) const;
    std::optional<Entry> entryWithIdentifier(const std::string& identifier) const;

private:
    struct Indexed {
        Entry entry;
        std::string program;       // basename of Exec's first word
        std::string startupClass;  // StartupWMClass
    };
    void load() const;
    static std::vector<std::filesystem::path> defaultDataDirectories();

    std::vector<std::filesystem::path> directories_;
    mutable bool loaded_ = false;
    mutable std::vector<Indexed> entries_;
};

}  // namespace dravel::platform::x11
