#include "Platform/linux/DesktopEntryValues.h"

namespace dravel::platform {

std::string desktopEntryExecArgument(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        // A lone "%" would start a field code, which the desktop expands.
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    std::string escaped;
    for (char c : out) {
        if (c == '\\') escaped += "\\\\";
        else escaped += c;
    }
    return escaped;
}

bool desktopEntryValueHasControlCharacter(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace dravel::platform
