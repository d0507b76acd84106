#include "tests/Platform/x11/MacWords.h"

#include "Platform/ui/DesktopWording.h"

namespace dravel::testing {

namespace {

// The terms as a table of their own, so that they match as whole words just
// as the table of Linux words does.
const platform::ui::DesktopWording& macTerms() {
    static const platform::ui::DesktopWording terms = [] {
        std::vector<platform::ui::DesktopWording::Entry> entries;
        for (const char* term : {"Mac", "Macs", "macOS", "System Settings", "System Preferences", "Finder", "menu bar",
                                 "Menu Bar", "Login Items", "Privacy & Security", "Keychain", "Apple", "Apple Silicon",
                                 "Apple Intelligence", "Screen Recording", "Low Power Mode", "Reduce Motion",
                                 "from Applications", "CGEvent", "observer tap", "toggle tap", "accept tap",
                                 "tap installed", "Quartz", "NSWorkspace", "Foundation model", "Foundation Models",
                                 "FUFeedURL", "FUPublicEDKey", "Info.plist", "Homebrew", "⌘", "⌥", "⌃", "⇧"})
            entries.push_back({term, "#"});
        return platform::ui::DesktopWording(std::move(entries));
    }();
    return terms;
}

}  // namespace

bool namesTheMac(std::string_view text) { return macTerms().reworded(text) != text; }

std::vector<std::string> macTextsShownIn(const platform::ui::Inspector& inspect, const platform::ui::Window& window) {
    using platform::ui::NodeKind;
    std::vector<std::string> found;
    for (const platform::ui::NodeRef& ref : inspect.findAll(window, platform::ui::Query{})) {
        const platform::ui::Node* n = ref.node();
        if (!n) continue;
        std::vector<std::string> texts{ref.helpText(), ref.accessibilityLabel()};
        if (n->kind != NodeKind::symbol && n->kind != NodeKind::image) texts.push_back(n->text);
        if (n->kind == NodeKind::section || n->kind == NodeKind::progress || n->kind == NodeKind::textField)
            texts.push_back(n->detail);
        for (auto& text : texts)
            if (namesTheMac(text)) found.push_back(std::move(text));
    }
    return found;
}

}  // namespace dravel::testing
