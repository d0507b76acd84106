#pragma once

// The fonts this desktop draws its own interface in: the families of GNOME's
// "font-name" and "monospace-font-name" settings (org.gnome.desktop.interface)
// where that schema is installed and sets them; empty where it does not, and
// the font catalog then takes fontconfig's "sans-serif" and "monospace".
// Read once, at start; no display needed.

#include <string>

namespace dravel::platform::x11 {

struct DesktopInterfaceFont {
    std::string interfaceFamily;
    std::string monospaceFamily;

    static DesktopInterfaceFont read();
    // The family of a Pango font description ("Cantarell 11", "DejaVu Sans
    // Bold 10"); empty for an empty or unreadable one.
    static std::string family(const std::string& description);
};

}  // namespace dravel::platform::x11
