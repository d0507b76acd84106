#pragma once

// What the program's texts say on a Linux desktop where they were written
// for the Mac's: "this Mac" is this computer, the menu bar is the panel that
// holds the status icon, the privacy settings are the desktop's
// accessibility switch Dravel turns on itself (after asking), the login item
// is an autostart entry, secrets live in the keyring, spelling falls back on
// Hunspell, the Mac's on-device model is the system model this desktop does
// not have, Screen Recording is screen capture, Low Power Mode the power
// saver profile, and the key glyphs name the keys that do the work here (the
// X11 key table: Control for Command, Super for Control, Alt for Option).

#include "Platform/ui/DesktopWording.h"

namespace dravel::platform::x11 {

class LinuxDesktopWording {
public:
    // The words of what the windows show.
    static ui::DesktopWording table();
    // The same for the log lines written to standard error, which also name
    // the Mac's own facilities (its event taps, its version).
    static ui::DesktopWording logTable();
};

}  // namespace dravel::platform::x11
