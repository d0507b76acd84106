#pragma once

// Icons by name, looked up the freedesktop way:
// in the user's icon theme and the themes it inherits, then in "hicolor",
// each theme's folders tried for one that holds the size asked for, else
// the closest size; then among the plain pixmaps. A theme lies in the
// folders "icons" of $HOME/.icons and the XDG data directories, described
// by its index.theme. An icon that is a path is that file. The user's theme
// is GSettings' org.gnome.desktop.interface icon-theme where that schema is
// installed, else gtk-icon-theme-name of the GTK settings files. Found icons
// are drawn (ImageDecoder: SVG through librsvg, bitmaps through the image
// loader) and kept by name and size, as are the names found nowhere. Main
// thread.

#include "Platform/fonts/Bitmap.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravel::platform {

class IconTheme {
public:
    struct Options {
        // Where themes lie, in order; empty: $HOME/.icons, then "icons" in
        // each XDG data directory.
        std::vector<std::filesystem::path> baseDirectories;
        // Where unthemed icons lie; empty: /usr/share/pixmaps.
        std::vector<std::filesystem::path> pixmapDirectories;
        // The user's theme; empty: the desktop's setting.
        std::string themeName;
    };

    explicit IconTheme(Options options);
    IconTheme() : IconTheme(Options{}) {}

    // The file of the icon `name` for `size` pixels; none when no theme and
    // no pixmap folder has it.
    std::optional<std::filesystem::path> lookup(const std::string& name, int size) const;
    // Its pixels, `size` pixels square; null when it is found nowhere or
    // cannot be drawn.
    std::shared_ptr<const Bitmap> icon(const std::string& name, int size) const;

    // The themes looked in, in order (the user's, its ancestors, "hicolor").
    const std::vector<std::string>& themes() const;
    // The desktop's icon theme setting; empty when it names none.
    static std::string desktopThemeName();

private:
    struct Directory {
        std::string path;  // relative to the theme's folder
        int size = 0;
        int minimumSize = 0;
        int maximumSize = 0;
        int threshold = 2;
        enum class Type { fixed, scalable, threshold } type = Type::threshold;
        bool matches(int size) const;
        int distance(int size) const;
    };
    struct Theme {
        std::string name;
        std::vector<std::filesystem::path> roots;  // the theme's folders in the base directories
        std::vector<Directory> directories;
        std::vector<std::string> parents;
    };
    const Theme* theme(const std::string& name) const;
    std::optional<std::filesystem::path> lookupIn(const Theme& theme, const std::string& name, int size) const;

    Options options_;
    mutable std::optional<std::vector<std::string>> chain_;
    mutable std::map<std::string, std::optional<Theme>> themes_;
    mutable std::map<std::pair<std::string, int>, std::shared_ptr<const Bitmap>> icons_;
};

}  // namespace dravel::platform
