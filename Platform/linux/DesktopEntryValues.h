#pragma once

// The values of a freedesktop desktop entry that this program writes (its
// autostart entry and its application-menu entry).

#include <string>

namespace dravel::platform {

// An Exec argument: quoted, with the characters the desktop-entry format reserves
// escaped, "%" doubled (a lone one starts a field code), then backslashes
// escaped once more as every string value is.
std::string desktopEntryExecArgument(const std::string& text);

// A control character (a line break among them) would end or forge a line of
// the entry: such a value is never written.
bool desktopEntryValueHasControlCharacter(const std::string& text);

}  // namespace dravel::platform
