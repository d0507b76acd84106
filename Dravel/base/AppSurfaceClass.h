#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravel {

// What kind of application has the focus.
enum class AppSurfaceClass { codeEditor, terminal, email, chat, browser, other };

std::string_view toString(AppSurfaceClass value);

// Integrated terminal first, then the exact terminal set, then the prefix
// tables (code editor, email, chat, browser) on the lower-cased identifier.
AppSurfaceClass classify(const std::optional<std::string>& bundleIdentifier, bool isIntegratedTerminal);

bool isWebBrowser(const std::optional<std::string>& bundleIdentifier);
bool isChromiumBrowser(const std::optional<std::string>& bundleIdentifier);
bool isChromiumBasedApp(const std::optional<std::string>& bundleIdentifier);

}  // namespace dravel
