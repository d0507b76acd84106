#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace dravel {

// Terminal applications in which no suggestions are offered at all, a Mac's
// and a Linux desktop's. Matched exactly: case-sensitive, no trimming, no
// prefixes.
const std::unordered_set<std::string>& terminalApplicationBundleIdentifiers();

// Line-oriented terminals: not refused, but only the caret's line counts and
// typing is neither predicted nor recorded. Disjoint from the set above.
const std::unordered_set<std::string>& lineOrientedTerminalBundleIdentifiers();

bool isTerminalApplication(const std::optional<std::string>& bundleIdentifier);
bool isTerminalApplication(std::string_view bundleIdentifier);
bool isLineOrientedTerminal(const std::optional<std::string>& bundleIdentifier);
bool isLineOrientedTerminal(std::string_view bundleIdentifier);

// Other names under which neighbouring subsystems refer to the two sets.
inline const std::unordered_set<std::string>& terminalBundleIdentifiers() {
    return terminalApplicationBundleIdentifiers();
}
inline const std::unordered_set<std::string>& lineScopedTerminalBundleIdentifiers() {
    return lineOrientedTerminalBundleIdentifiers();
}
inline const std::unordered_set<std::string>& screenContextTerminalBundleIdentifiers() {
    return lineOrientedTerminalBundleIdentifiers();
}

}  // namespace dravel
