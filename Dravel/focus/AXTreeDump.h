#pragma once

#include "Dravel/focus/AXUIElement.h"
#include "Dravel/focus/ScreenCoordinates.h"
#include "Platform/runloop/Clock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// A debug aid: a plain-text description of the focused element, a few of its
// ancestors and its subtree, written owner-only to the Desktop.
namespace AXTreeDump {

inline constexpr std::string_view fileName = "dravel-ax-dump.txt";

std::string describeAXElement(const AXUIElement& element, std::string_view prefix, ScreenCoordinates& screens);
void appendAXChildren(const AXUIElement& of, std::string& to, const std::string& indent, int depth,
                      ScreenCoordinates& screens);
std::string dumpText(const AXUIElement& focusedElement, std::string_view applicationName,
                     std::string_view bundleIdentifier, ScreenCoordinates& screens, platform::WallTime now);
// Never fails to its caller; outcomes are logged.
void writeAXTreeDumpToDesktop(const AXUIElement& focusedElement, std::string_view applicationName,
                              std::string_view bundleIdentifier, ScreenCoordinates& screens,
                              const platform::Clock& clock, const std::optional<std::filesystem::path>& desktop);

}  // namespace AXTreeDump

}  // namespace dravel
