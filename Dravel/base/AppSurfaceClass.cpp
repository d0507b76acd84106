#include "Dravel/base/AppSurfaceClass.h"

#include "Dravel/base/IdentityText.h"
#include "Dravel/base/TerminalApplications.h"

#include <array>
#include <unordered_set>

namespace dravel {
namespace {

constexpr std::array<std::string_view, 5> kCodeEditorPrefixes{
    "com.apple.dt.xcode", "com.microsoft.vscode", "com.jetbrains.", "com.sublimetext.", "com.panic.nova"};
constexpr std::array<std::string_view, 4> kEmailPrefixes{
    "com.apple.mail", "com.readdle.smartemail", "com.airmailapp.airmail", "com.microsoft.outlook"};
constexpr std::array<std::string_view, 7> kChatPrefixes{
    "com.tinyspeck.slackmacgap", "com.microsoft.teams",   "com.hnc.discord",
    "com.apple.mobilesms",       "ru.keepcoder.telegram", "net.whatsapp.whatsapp",
    "org.whispersystems.signal-desktop"};
constexpr std::array<std::string_view, 7> kBrowserPrefixes{
    "com.apple.safari", "com.apple.safaritechnologypreview", "com.google.chrome", "org.mozilla.firefox",
    "company.thebrowser.browser", "com.brave.browser", "com.microsoft.edgemac"};
constexpr std::array<std::string_view, 4> kChromiumBrowserPrefixes{
    "com.google.chrome", "company.thebrowser.browser", "com.brave.browser", "com.microsoft.edgemac"};

template <std::size_t N>
bool startsWithAny(std::string_view lower, const std::array<std::string_view, N>& table) {
    for (std::string_view entry : table) {
        if (lower.starts_with(entry)) return true;
    }
    return false;
}

const std::unordered_set<std::string>& chromiumBasedApplications() {
    static const std::unordered_set<std::string> set{
        "com.anthropic.claudefordesktop", "com.clickup.desktop-app", "com.openai.codex",
        "com.microsoft.vscode",           "com.microsoft.vscodeinsiders", "com.vscodium",
        "md.obsidian",                    "org.whispersystems.signal-desktop"};
    return set;
}

}  // namespace

std::string_view toString(AppSurfaceClass value) {
    switch (value) {
        case AppSurfaceClass::codeEditor: return "codeEditor";
        case AppSurfaceClass::terminal: return "terminal";
        case AppSurfaceClass::email: return "email";
        case AppSurfaceClass::chat: return "chat";
        case AppSurfaceClass::browser: return "browser";
        case AppSurfaceClass::other: return "other";
    }
    return "other";
}

AppSurfaceClass classify(const std::optional<std::string>& bundleIdentifier, bool isIntegratedTerminal) {
    if (isIntegratedTerminal) return AppSurfaceClass::terminal;
    if (!bundleIdentifier || bundleIdentifier->empty()) return AppSurfaceClass::other;
    if (terminalApplicationBundleIdentifiers().contains(*bundleIdentifier)) return AppSurfaceClass::terminal;
    const std::string lower = identity_text::lowercased(*bundleIdentifier);
    if (startsWithAny(lower, kCodeEditorPrefixes)) return AppSurfaceClass::codeEditor;
    if (startsWithAny(lower, kEmailPrefixes)) return AppSurfaceClass::email;
    if (startsWithAny(lower, kChatPrefixes)) return AppSurfaceClass::chat;
    if (startsWithAny(lower, kBrowserPrefixes)) return AppSurfaceClass::browser;
    return AppSurfaceClass::other;
}

bool isWebBrowser(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return false;
    return startsWithAny(identity_text::lowercased(*bundleIdentifier), kBrowserPrefixes);
}

bool isChromiumBrowser(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return false;
    return startsWithAny(identity_text::lowercased(*bundleIdentifier), kChromiumBrowserPrefixes);
}

bool isChromiumBasedApp(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return false;
    const std::string lower = identity_text::lowercased(*bundleIdentifier);
    return startsWithAny(lower, kChromiumBrowserPrefixes) || chromiumBasedApplications().contains(lower);
}

}  // namespace dravel
