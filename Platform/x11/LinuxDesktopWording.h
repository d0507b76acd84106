#pragma once

// What the program's texts say on a Linux desktop where they were written
// for the Mac's: "this Mac" is this computer, the menu bar is the panel that
// holds the status icon, the privacy settings are the desktop's
// accessibility switch Dravel turns on itself (after asking), the login item
// is an autostart entry, secrets live in the keyring, spelling falls back on
// Hunspell, and the key glyphs name the keys that do the work here (the X11
// key table: Control for Command, Super for Control, Alt for Option).

#include "Platform/ui/DesktopWording.h"

namespace dravel::platform::x11 {

class LinuxDesktopWording {
public:
    static ui::DesktopWording table();
};

}  // namespace dravel::platform::x11
