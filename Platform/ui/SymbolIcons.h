#pragma once

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel::platform::ui {

// The one table from the symbol names the views use to the icon files that
// draw them (SVGs of the icon set under Resources/Icons).
struct SymbolIcons {
    // The icon file's name without its extension, or empty for a name the
    // table does not know.
    static std::string_view iconFor(std::string_view symbolName);
    // Every (symbol name, icon file) pair of the table.
    static const std::vector<std::pair<std::string_view, std::string_view>>& table();
    // The icon's SVG file inside a resource folder.
    static std::filesystem::path iconPath(const std::filesystem::path& resourceFolder, std::string_view icon);
};

}  // namespace dravel::platform::ui
