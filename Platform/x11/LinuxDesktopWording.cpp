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
        // The Mac's on-device model: on Linux the system model, which this
        // desktop does not have.
        {"Whether this Mac can run Apple Intelligence.", "Whether the system model can run on this computer."},
        {"Requires a supported Apple Silicon Mac with Apple Intelligence turned on in System Settings.",
         "It is not available on Linux."},
        {"Apple Intelligence runs on-device using macOS's built-in model (newer Apple Silicon Macs only).",
         "The system model is not available on Linux."},
        {"Apple Intelligence requires macOS 26 or later.", "The system model is not available on Linux."},
        {"Apple Intelligence is turned off in System Settings.", "The system model is turned off."},
        {"This Mac is not eligible for Apple Intelligence.", "This computer cannot run the system model."},
        {"Apple Intelligence is available.", "The system model is available."},
        {"Apple Intelligence Availability", "System Model Availability"},
        {"Apple Intelligence and Open Source run on your Mac.", "Open Source models run on your computer."},
        {"For example, Apple Intelligence on battery to save power and a larger local model while charging.",
         "For example, a small local model on battery to save power and a larger one while charging."},
        {"Apple Intelligence covers a fixed set of languages, and local models vary,", "Local models vary,"},
        {"Only Apple Intelligence and the local model use it;", "Only the local model uses it;"},
        {"Applies to Apple Intelligence and Open Source models.", "Applies to Open Source models."},
        {"Apple Intelligence and endpoint servers such as Ollama run outside Dravel,",
         "Endpoint servers such as Ollama run outside Dravel,"},
        {"The Apple on-device model", "The system model"},
        {"Apple's inline predictions", "the system's inline predictions"},
        {"built into macOS", "not available on Linux"},
        {"Built into macOS", "Not available on Linux"},
        // Power, motion and removal as a Linux desktop has them.
        {"the system Reduce Motion setting", "your desktop's setting for animations"},
        {"Remove Dravel from Applications.",
         "Delete the Dravel folder, its application menu entry and its autostart entry."},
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
        {"Apple Intelligence", "System model"},
        {"Screen Recording", "Screen Capture"},
        {"Low Power Mode", "Power Saver mode"},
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

// Phrases of the log lines alone. The keyboard's event taps are, on X11,
// an observer of XInput 2's raw key events and listeners that grab the keys
// they may take (the accept keys only while a suggestion shows); the
// update framework's information-file key is this build's update feed.
const std::vector<Entry>& logPhrases() {
    static const std::vector<Entry> entries{
        {") launching on macOS ", ") launching on "},
        {"Failed to create CGEvent observer tap \u2014 Accessibility permission may be missing",
         "Could not start the keyboard observer \u2014 the accessibility permission may be missing"},
        {"CGEvent observer tap installed (listen-only)", "Keyboard observer started (XInput 2 raw events, listen-only)"},
        {"Failed to create CGEvent toggle tap", "Could not start the toggle shortcut's listener"},
        {"CGEvent toggle tap installed (active, toggle-hotkey only)",
         "Toggle shortcut's listener started (it grabs that key alone)"},
        {"CGEvent toggle tap removed", "Toggle shortcut's listener stopped"},
        {"Failed to create CGEvent accept tap", "Could not start the accept keys' listener"},
        {"CGEvent accept tap installed (active, accept-key only)",
         "Accept keys' listener started (it grabs them only while a suggestion shows)"},
        {"CGEvent accept tap removed", "Accept keys' listener stopped"},
        {"CGEvent accept tap re-enabled", "Accept keys' listener enabled again"},
        {"CGEvent accept tap disabled", "Accept keys' listener disabled"},
        {"Observer tap was disabled by system, re-enabling", "The keyboard observer stopped; starting it again"},
        {"Accept tap was disabled by system, re-enabling", "The accept keys' listener stopped; starting it again"},
        {"Toggle tap was disabled by system, re-enabling",
         "The toggle shortcut's listener stopped; starting it again"},
        {"CGEvent", "Keyboard"},
        {"Foundation model engine unavailable (macOS version)",
         "System model engine unavailable (there is no system model on Linux)"},
        {"Foundation model", "System model"},
        {"Missing or invalid FUFeedURL.", "This build has no update feed (no https feed address is configured)."},
        {"FUPublicEDKey is missing or still using the placeholder value.",
         "This build's update feed has no signing key (or only the placeholder)."},
        {"FeedUpdater not started because updater configuration is incomplete.",
         "Update checks are off: this build is not configured for updates."},
        {"Ignoring manual update check because the updater has not started.",
         "No update check: this build is not configured for updates."},
        // The update framework's information-file keys, wherever else they stand.
        {"FUFeedURL", "update feed address"},
        {"FUPublicEDKey", "update signing key"},
    };
    return entries;
}

std::vector<Entry> windowEntries() {
    std::vector<Entry> entries = sentences();
    entries.insert(entries.end(), phrases().begin(), phrases().end());
    std::vector<Entry> keys = keyGlyphs();
    entries.insert(entries.end(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
    return entries;
}

}  // namespace

ui::DesktopWording LinuxDesktopWording::table() { return ui::DesktopWording(windowEntries()); }

ui::DesktopWording LinuxDesktopWording::logTable() {
    std::vector<Entry> entries = windowEntries();
    entries.insert(entries.end(), logPhrases().begin(), logPhrases().end());
    return ui::DesktopWording(std::move(entries));
}

}  // namespace dravel::platform::x11
