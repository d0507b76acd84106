#include "Dravel/base/TerminalApplications.h"

namespace dravel {

const std::unordered_set<std::string>& terminalApplicationBundleIdentifiers() {
    // Built once, thread-safely (function-local static).
    static const std::unordered_set<std::string> set{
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
