#include "Platform/x11/LinuxDesktopWording.h"

#include "tests/Platform/x11/MacWords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace dravel::platform::x11 {
namespace {

using dravel::testing::namesTheMac;
using ui::DesktopWording;

void appendUtf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The string literals of a C++ source as the program sees them: comments
// and character literals skipped, escapes decoded, adjacent literals joined.
std::vector<std::string> stringLiterals(std::string_view s) {
    std::vector<std::string> out;
    bool joinable = false;  // only blanks since the last literal ended
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (s.substr(i, 2) == "//") {
            i = s.find('\n', i);
            if (i == std::string_view::npos) break;
            continue;
        }
        if (s.substr(i, 2) == "/*") {
            i = s.find("*/", i);
            if (i == std::string_view::npos) break;
            i += 2;
            continue;
        }
        if (c == '\'') {
            // A digit separator (1'000) stands between digits.
            if (i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1])) && i + 1 < s.size() &&
                std::isxdigit(static_cast<unsigned char>(s[i + 1])) && s[i + 2] != '\'') {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '\'') j += s[j] == '\\' ? 2 : 1;
            i = j + 1;
            joinable = false;
            continue;
        }
        if (c == '"') {
            std::string text;
            if (i > 0 && s[i - 1] == 'R') {
                const std::size_t open = s.find('(', i);
                const std::string close = ")" + std::string(s.substr(i + 1, open - i - 1)) + "\"";
                const std::size_t end = s.find(close, open);
                text = std::string(s.substr(open + 1, end - open - 1));
                i = end + close.size();
            } else {
                std::size_t j = i + 1;
                for (; j < s.size() && s[j] != '"'; ++j) {
                    if (s[j] != '\\') {
                        text += s[j];
                        continue;
                    }
                    const char e = s[++j];
                    switch (e) {
                        case 'n': text += '\n'; break;
                        case 't': text += '\t'; break;
                        case 'u':
                        case 'U': {
                            const int digits = e == 'u' ? 4 : 8;
                            appendUtf8(text, std::stoul(std::string(s.substr(j + 1, digits)), nullptr, 16));
                            j += digits;
                            break;
                        }
                        default: text += e; break;
                    }
                }
                i = j + 1;
            }
            if (joinable && !out.empty()) out.back() += text;
            else out.push_back(std::move(text));
            joinable = true;
            continue;
        }
        if (!std::isspace(static_cast<unsigned char>(c))) joinable = false;
        ++i;
    }
    return out;
}

// Every literal of the program's sources that names the Mac, with the file
// it stands in.
std::map<std::string, std::string> macTextsInSources(const std::filesystem::path& source) {
    std::map<std::string, std::string> texts;
    for (const char* folder : {"Dravel", "Launch"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source / folder)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream content;
            content << in.rdbuf();
            std::string code;
            // Include lines name files, not texts.
            for (std::string line; std::getline(content, line);)
                if (!line.starts_with("#include")) (code += line) += '\n';
            for (auto& text : stringLiterals(code))
                if (namesTheMac(text)) texts.emplace(std::move(text), entry.path().lexically_relative(source).string());
        }
    }
    return texts;
}

// Texts that name the Mac but that no person reads on a Linux desktop.
const std::set<std::string>& textsNeverShownOnLinux() {
    static const std::set<std::string> texts{
        // The reminders to turn off the system's own inline predictions: a
        // Linux desktop has none, so they never show there.
        "macOS still shows its own gray inline predictions, and they take Tab too. ",
        "macOS shows its own gray word predictions and accepts them with Tab too. ",
    };
    return texts;
}

TEST(LinuxDesktopWordingTest, EveryTextOfTheProgramThatNamesTheMacHasLinuxWords) {
    const char* source = std::getenv("DRAVEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const auto texts = macTextsInSources(source);
    // The scan still reads the sources: texts of settings, onboarding, engines and key labels.
    for (const char* known : {"Start Dravel automatically when you log in to your Mac.", "Show Dravel in Menu Bar", "⌘",
                              "Apple Intelligence is turned off in System Settings."})
        ASSERT_TRUE(texts.contains(known)) << known;
    // The log's table holds the windows' and the log lines' own words.
    const DesktopWording table = LinuxDesktopWording::logTable();
    for (const auto& [text, file] : texts) {
        if (textsNeverShownOnLinux().contains(text)) continue;
        const std::string onLinux = table.reworded(text);
        EXPECT_FALSE(namesTheMac(onLinux)) << file << ": \"" << text << "\" reads \"" << onLinux << "\"";
    }
    for (const auto& text : textsNeverShownOnLinux())
        EXPECT_TRUE(texts.contains(text)) << "no longer in the sources: \"" << text << "\"";
}

TEST(LinuxDesktopWordingTest, TheLinuxWordsNameNothingOfTheMacAndAreNotReworded) {
    for (const DesktopWording& table : {LinuxDesktopWording::table(), LinuxDesktopWording::logTable()}) {
        for (const auto& entry : table.entries()) {
            EXPECT_FALSE(namesTheMac(entry.replacement)) << entry.replacement;
            EXPECT_EQ(table.reworded(entry.replacement), entry.replacement) << entry.phrase;
        }
    }
}

TEST(LinuxDesktopWordingTest, TextsReadAsTrueOnLinux) {
    const DesktopWording table = LinuxDesktopWording::table();
    const struct {
        std::string text;
        std::string onLinux;
    } cases[] = {
        // The key labels name the keys the X11 key table maps: Control does
        // what Command does, Super stands for Control, Alt for Option.
        {"⌘ V", "Ctrl+V"},
        {"⌃⌥⇧⌘ K", "Ctrl+Alt+Shift+Super+K"},
        {"⌥ Space", "Alt+Space"},
        {"⌃⇧ Tab", "Shift+Super+Tab"},
        {"⌘F", "Ctrl+F"},
        {"Stored locally on this Mac. Included in requests to your selected engine.",
         "Stored locally on this computer. Included in requests to your selected engine."},
        {"Start Dravel automatically when you log in to your Mac.",
         "Start Dravel automatically when you log in, from an entry in your autostart folder."},
        {"Dravel needs these permissions to work.\nGrant them in System Settings, then come back here.",
         "Dravel needs these permissions to work.\nAllow them here; Dravel asks before it changes anything."},
        {"Apple Intelligence requires macOS 26 or later. Use Open Source on this Mac.",
         "The system model is not available on Linux. Use Open Source on this computer."},
        // The system model by its name on Linux, and what it is there.
        {"Apple Intelligence \u00B7 built into macOS", "System model \u00B7 not available on Linux"},
        {"Apple Intelligence (Unavailable)", "System model (Unavailable)"},
        // A system model Linux does not have is not offered as something a
        // setting applies to.
        {"Applies to Apple Intelligence and Open Source models.", "Applies to Open Source models."},
        {"Pause in Low Power Mode", "Pause in Power Saver mode"},
        {"Let a new suggestion fade in smoothly instead of appearing all at once. Follows the system Reduce Motion "
         "setting.",
         "Let a new suggestion fade in smoothly instead of appearing all at once. Follows your desktop's setting for "
         "animations."},
        {"Unavailable while Screen Recording is off", "Unavailable while Screen Capture is off"},
        {"Show Dravel in Menu Bar", "Show Dravel in Panel"},
        {"Optional bearer token stored in Keychain.", "Optional bearer token stored in your keyring."},
        // Words that only begin like the Mac's are left alone.
        {"Macedonian macros", "Macedonian macros"},
    };
    for (const auto& c : cases) EXPECT_EQ(table.reworded(c.text), c.onLinux) << c.text;
}

// The log lines on standard error: no macOS, no Mac event taps, no update
// framework's keys, no foundation models; the windows' words hold there too.
TEST(LinuxDesktopWordingTest, LogLinesReadAsTrueOnLinux) {
    const DesktopWording table = LinuxDesktopWording::logTable();
    const struct {
        std::string text;
        std::string onLinux;
    } cases[] = {
        {"Dravel 1.0 (build 7) launching on macOS Debian GNU/Linux 12",
         "Dravel 1.0 (build 7) launching on Debian GNU/Linux 12"},
        {"CGEvent observer tap installed (listen-only)", "Keyboard observer started (XInput 2 raw events, listen-only)"},
        {"Failed to create CGEvent accept tap", "Could not start the accept keys' listener"},
        {"CGEvent accept tap installed (active, accept-key only)",
         "Accept keys' listener started (it grabs them only while a suggestion shows)"},
        {"Toggle tap was disabled by system, re-enabling", "The toggle shortcut's listener stopped; starting it again"},
        {"Foundation model engine unavailable (macOS version)",
         "System model engine unavailable (there is no system model on Linux)"},
        {"Foundation model availability changed: It is not available on Linux.",
         "System model availability changed: It is not available on Linux."},
        {"Missing or invalid FUFeedURL.", "This build has no update feed (no https feed address is configured)."},
        {"FeedUpdater not started because updater configuration is incomplete.",
         "Update checks are off: this build is not configured for updates."},
        {"Screenshot blocked: Screen Recording permission missing",
         "Screenshot blocked: Screen Capture permission missing"},
        {"Default Ollama preload configuration failed: Public endpoints must use HTTPS. HTTP is limited to this Mac or "
         "the local network.",
         "Default Ollama preload configuration failed: Public endpoints must use HTTPS. HTTP is limited to this "
         "computer or the local network."},
    };
    for (const auto& c : cases) EXPECT_EQ(table.reworded(c.text), c.onLinux) << c.text;
    EXPECT_EQ(LinuxDesktopWording::table().reworded(cases[1].text), cases[1].text)
        << "the windows' table leaves the log's words alone";
}

}  // namespace
}  // namespace dravel::platform::x11
