#include "Dravel/base/TerminalApplications.h"

namespace dravel {

const std::unordered_set<std::string>& terminalApplicationBundleIdentifiers() {
    // Built once, thread-safely (function-local static).
    static const std::unordered_set<std::string> set{
        // A Mac's.
        "com.apple.Terminal",
        "com.googlecode.iterm2",
        "net.kovidgoyal.kitty",
        "net.kovidgoyal.kitty-quick-access",
        "org.alacritty",
        "io.alacritty",
        "co.zeit.hyper",
        "dev.warp.Warp-Stable",
        "com.github.wez.wezterm",
        "com.raphaelamorim.rio",
        // A Linux desktop's, as its workspace names an application: by the
        // desktop entry its window or its program matches (the entry's
        // file name, as Debian installs it), else by its program's name.
        "xfce4-terminal",
        "org.gnome.Terminal",
        "gnome-terminal-server",
        "org.gnome.Console",
        "kgx",
        "org.kde.konsole",
        "konsole",
        "org.kde.yakuake",
        "yakuake",
        "debian-xterm",
        "debian-uxterm",
        "xterm",
        "uxterm",
        "terminator",
        "com.gexperts.Tilix",
        "tilix",
        "Alacritty",
        "alacritty",
        "kitty",
        "foot",
        "footclient",
        "org.codeberg.dnkl.foot",
        "org.codeberg.dnkl.footclient",
        "org.wezfurlong.wezterm",
        "wezterm-gui",
        "lxterminal",
        "mate-terminal",
        "qterminal",
        "sakura",
        "terminology",
        "rxvt-unicode",
        "urxvt",
        "st",
        "guake",
        "tilda",
        "cool-retro-term",
        "io.elementary.terminal",
        "deepin-terminal",
        "com.raggesilver.BlackBox",
    };
    return set;
}

const std::unordered_set<std::string>& lineOrientedTerminalBundleIdentifiers() {
    static const std::unordered_set<std::string> set{
        "com.mitchellh.ghostty",
        "com.herdrm.herdrm",
    };
    return set;
}

bool isTerminalApplication(std::string_view bundleIdentifier) {
    const auto& set = terminalApplicationBundleIdentifiers();
    return set.find(std::string(bundleIdentifier)) != set.end();
}

bool isTerminalApplication(const std::optional<std::string>& bundleIdentifier) {
    return bundleIdentifier && terminalApplicationBundleIdentifiers().contains(*bundleIdentifier);
}

bool isLineOrientedTerminal(std::string_view bundleIdentifier) {
    const auto& set = lineOrientedTerminalBundleIdentifiers();
    return set.find(std::string(bundleIdentifier)) != set.end();
}

bool isLineOrientedTerminal(const std::optional<std::string>& bundleIdentifier) {
    return bundleIdentifier && lineOrientedTerminalBundleIdentifiers().contains(*bundleIdentifier);
}

}  // namespace dravel
