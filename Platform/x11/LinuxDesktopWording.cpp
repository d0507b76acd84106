#include "Platform/x11/LinuxDesktopWording.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel::platform::x11 {

namespace {

using Entry = ui::DesktopWording::Entry;

// Whole sentences first where a phrase-by-phrase reading would not be true.
const std::vector<Entry>& sentences() {
    static const std::vector<Entry> entries{
        {"Start Dravel automatically when you log in to your Mac.",
         "Start Dravel automatically when you log in, from an entry in your autostart folder."},
        {"This does not change macOS permissions,", "This does not change the desktop's accessibility switch,"},
        {"Grant them in System Settings, then come back here.",
         "Allow them here; Dravel asks before it changes anything."},
        {"Whether this Mac can run Apple Intelligence.", "Whether Apple Intelligence can run on this computer."},
        {"Requires a supported Apple Silicon Mac with Apple Intelligence turned on in System Settings.",
         "It is not available on Linux."},
        {"Apple Intelligence runs on-device using macOS's built-in model (newer Apple Silicon Macs only).",
         "Apple Intelligence is not available on Linux."},
        {"Apple Intelligence requires macOS 26 or later.", "Apple Intelligence is not available on Linux."},
        {"Apple Intelligence is turned off in System Settings.", "Apple Intelligence is turned off."},
        {"built into macOS", "not available on Linux"},
        {"Built into macOS", "Not available on Linux"},
        {"Local macOS AI Autocomplete", "Local AI Autocomplete"},
        {"If no bundled dictionary matches, macOS supplies the correction.",
         "If no bundled dictionary matches, the system's Hunspell dictionaries supply the correction."},
        {"in Keychain Access", "in your desktop's keyring manager"},
        {"in the Keychain", "in your keyring"},
        {"in Keychain", "in your keyring"},
        {"Keychain error", "Keyring error"},
        {"Keychain status", "keyring status"},
    };
    return entries;
}

// Phrases that read the same way wherever they stand.
const std::vector<Entry>& phrases() {
    static const std::vector<Entry> entries{
        {"this Mac", "this computer"},
        {"This Mac", "This computer"},
        {"your Mac", "your computer"},
        {"menu bar", "panel"},
        {"Menu Bar", "Panel"},
    };
    return entries;
}

// The modifier glyphs as a shortcut's label writes them (in this order,
// then a space and the key), and the key each stands for on X11.
struct Glyph {
    std::string_view glyph;
    std::string_view key;
    int linuxOrder;  // Ctrl, Alt, Shift, Super, as Linux desktops write them
};
constexpr std::array<Glyph, 4> kGlyphs{{
    {"⌃", "Super", 3},
    {"⌥", "Alt", 1},
    {"⇧", "Shift", 2},
    {"⌘", "Ctrl", 0},
}};

// "⌃⌥ K" and "⌃⌥K" read "Alt+Super+K": every set of modifier glyphs before
// a key, with or without the space a shortcut's label puts between them.
std::vector<Entry> keyGlyphs() {
    std::vector<Entry> entries;
    for (unsigned set = 1; set < (1u << kGlyphs.size()); ++set) {
        std::string phrase;
        std::vector<const Glyph*> members;
        for (std::size_t i = 0; i < kGlyphs.size(); ++i) {
            if (!(set & (1u << i))) continue;
            phrase += kGlyphs[i].glyph;
            members.push_back(&kGlyphs[i]);
        }
        std::ranges::sort(members, {}, &Glyph::linuxOrder);
        std::string keys;
        for (const Glyph* g : members) (keys += g->key) += "+";
        entries.push_back({phrase + " ", keys});
        entries.push_back({std::move(phrase), std::move(keys)});
    }
    return entries;
}

}  // namespace

ui::DesktopWording LinuxDesktopWording::table() {
    std::vector<Entry> entries = sentences();
    entries.insert(entries.end(), phrases().begin(), phrases().end());
    std::vector<Entry> keys = keyGlyphs();
    entries.insert(entries.end(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
    return ui::DesktopWording(std::move(entries));
}

}  // namespace dravel::platform::x11
