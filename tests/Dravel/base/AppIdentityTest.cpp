#include "Dravel/base/AppSurfaceClass.h"
#include "Dravel/base/ApplicationBundleMetadata.h"
#include "Dravel/base/HostNormalization.h"
#include "Dravel/base/TerminalApplications.h"
#include "Dravel/base/UniqueTrimmedStrings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace dravel;

namespace {

struct ClassifyCase {
    std::optional<std::string> identifier;
    bool integratedTerminal;
    AppSurfaceClass expected;
};

}  // namespace

TEST(AppSurfaceClassTest, ClassifiesByTerminalSetThenPrefixTables) {
    const ClassifyCase cases[] = {
        {std::nullopt, true, AppSurfaceClass::terminal},
        {std::nullopt, false, AppSurfaceClass::other},
        {"", false, AppSurfaceClass::other},
        {"com.apple.Terminal", false, AppSurfaceClass::terminal},
        {"com.apple.terminal", false, AppSurfaceClass::other},  // the set is matched exactly
        {"COM.Microsoft.VSCode.Insiders", false, AppSurfaceClass::codeEditor},
        {"com.jetbrains.intellij", false, AppSurfaceClass::codeEditor},
        {"com.microsoft.edgemac.Dev", false, AppSurfaceClass::browser},
        {"com.apple.MobileSMS", false, AppSurfaceClass::chat},
        {"com.apple.mail", false, AppSurfaceClass::email},
        {"com.apple.Safari", true, AppSurfaceClass::terminal},
        {"com.mitchellh.ghostty", false, AppSurfaceClass::other},  // line-oriented terminals are not refused
        {"org.gnome.Terminal", false, AppSurfaceClass::terminal},
        {"geany", false, AppSurfaceClass::other},
        {"org.example.editor", false, AppSurfaceClass::other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify(c.identifier, c.integratedTerminal), c.expected)
            << c.identifier.value_or("<absent>") << " integrated=" << c.integratedTerminal;
    }
}

TEST(AppSurfaceClassTest, ChromiumTestsUseLowerCasedPrefixesAndExactSet) {
    EXPECT_TRUE(isChromiumBasedApp("COM.MICROSOFT.VSCODE"));
    EXPECT_FALSE(isChromiumBrowser("COM.MICROSOFT.VSCODE"));
    EXPECT_TRUE(isChromiumBrowser("com.google.Chrome.canary"));
    EXPECT_TRUE(isChromiumBasedApp("com.brave.Browser"));
    EXPECT_FALSE(isChromiumBasedApp("md.obsidian.beta"));  // set membership, not a prefix
    EXPECT_TRUE(isWebBrowser("org.mozilla.firefoxdeveloperedition"));
    EXPECT_FALSE(isWebBrowser(std::nullopt));
    EXPECT_FALSE(isChromiumBrowser(std::nullopt));
    EXPECT_FALSE(isChromiumBasedApp(std::nullopt));
}

TEST(TerminalApplicationsTest, MembershipIsExact) {
    EXPECT_TRUE(isTerminalApplication(std::string_view("com.apple.Terminal")));
    EXPECT_FALSE(isTerminalApplication(std::string_view("com.apple.terminal")));
    EXPECT_TRUE(isTerminalApplication(std::string_view("dev.warp.Warp-Stable")));
    EXPECT_FALSE(isTerminalApplication(std::string_view("dev.warp.Warp-Preview")));
    EXPECT_FALSE(isTerminalApplication(std::optional<std::string>()));
    // A Mac's ten, and those of a Linux desktop under the names its
    // workspace gives them (a desktop entry's, else the program's).
    for (const char* id : {"com.apple.Terminal", "com.googlecode.iterm2", "net.kovidgoyal.kitty",
                           "net.kovidgoyal.kitty-quick-access", "org.alacritty", "io.alacritty", "co.zeit.hyper",
                           "dev.warp.Warp-Stable", "com.github.wez.wezterm", "com.raphaelamorim.rio",
                           "xfce4-terminal", "org.gnome.Terminal", "org.kde.konsole", "debian-xterm", "xterm",
                           "terminator", "com.gexperts.Tilix", "Alacritty", "kitty", "foot"})
        EXPECT_TRUE(isTerminalApplication(std::string_view(id))) << id;
    // Editors with a terminal pane are no terminal applications (their pane
    // is an integrated terminal); names are matched exactly.
    for (const char* id : {"geany", "org.kde.kate", "xfce4-terminal-settings", "Xfce4-terminal"})
        EXPECT_FALSE(isTerminalApplication(std::string_view(id))) << id;
    EXPECT_EQ(lineOrientedTerminalBundleIdentifiers().size(), 2u);
    for (const auto& id : lineOrientedTerminalBundleIdentifiers()) {
        EXPECT_FALSE(terminalApplicationBundleIdentifiers().contains(id)) << id;
        EXPECT_NE(classify(id, false), AppSurfaceClass::terminal) << id;
    }
}

TEST(HostNormalizationTest, NormalisesHostsOfAddresses) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"  https://WWW.Example.COM/path?q=1 ", "example.com"},
        {"example.com", std::nullopt},
        {"//Docs.Example.org/x", "docs.example.org"},
        {"http://www./", "www."},
        {"http://user:pw@Mail.example.com:8080/", "mail.example.com"},
        {"https://[::1]:8443/", "::1"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"http://exa mple.com", std::nullopt},
        {"http://example.com:80a/", std::nullopt},
        {"file:///tmp/x", std::nullopt},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(normalizedHost(input), expected) << input;
}

TEST(HostNormalizationTest, DomainsMatchThemselvesAndSubdomainsOnly) {
    const std::set<std::string> domains{"  WWW.Example.com ", "", "https://news.site.org/page"};
    EXPECT_TRUE(hostMatchesAnyDomain("example.com", domains));
    EXPECT_TRUE(hostMatchesAnyDomain("mail.example.com", domains));
    EXPECT_FALSE(hostMatchesAnyDomain("badexample.com", domains));
    EXPECT_TRUE(hostMatchesAnyDomain("a.news.site.org", domains));
    EXPECT_FALSE(hostMatchesAnyDomain("site.org", domains));
    EXPECT_FALSE(hostMatchesAnyDomain(std::nullopt, domains));
    EXPECT_FALSE(hostMatchesAnyDomain("", domains));
    EXPECT_FALSE(hostMatchesAnyDomain("example.com", std::set<std::string>{}));
}

TEST(UniqueTrimmedStringsTest, TrimsCutsDeduplicatesAndLimits) {
    const std::vector<std::string> input{"  Spanish ", "spanish", "", "French"};
    EXPECT_EQ(uniqueTrimmedStrings(input, 6, 30), (std::vector<std::string>{"Spanish", "French"}));
    EXPECT_EQ(uniqueTrimmedStrings(input, 1, 30), (std::vector<std::string>{"Spanish"}));
    EXPECT_TRUE(uniqueTrimmedStrings({}, 6, 30).empty());
    // Cut by user-perceived characters: a flag and an accented letter count once each.
    EXPECT_EQ(uniqueTrimmedStrings({"e\u0301te\u0301\U0001F1E9\U0001F1EAxyz"}, 6, 5),
              (std::vector<std::string>{"e\u0301te\u0301\U0001F1E9\U0001F1EAx"}));
    // The cut text is the key: two entries equal in their first characters collapse.
    EXPECT_EQ(uniqueTrimmedStrings({"abcdef", "ABCxyz"}, 6, 3), (std::vector<std::string>{"abc"}));
}

namespace {

class TempBundle {
public:
    TempBundle() {
        root_ = std::filesystem::temp_directory_path() / ("dravel-bundle-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
    }
    ~TempBundle() { std::filesystem::remove_all(root_); }

    // A desktop entry named `name` with `text`.
    std::filesystem::path entry(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(root_ / "applications");
        std::ofstream(root_ / "applications" / name) << text;
        return root_ / "applications" / name;
    }

    std::filesystem::path make(const std::string& name, const std::string& infoJson,
                               std::optional<std::string> localizedJson = std::nullopt) {
        auto bundle = root_ / name;
        std::filesystem::create_directories(bundle / "Contents" / "Resources" / "en.lproj");
        std::ofstream(bundle / "Contents" / "Info.json") << infoJson;
        if (localizedJson) std::ofstream(bundle / "Contents" / "Resources" / "en.lproj" / "InfoPlist.json") << *localizedJson;
        return bundle;
    }

private:
    std::filesystem::path root_;
};

}  // namespace

TEST(ApplicationBundleMetadataTest, NamesFallBackInOrder) {
    TempBundle bundles;
    auto full = bundles.make("Notes.app", R"({"CFBundleIdentifier":" com.apple.Notes ","CFBundleDisplayName":"  ","CFBundleName":"Notes App"})",
                             R"({"CFBundleDisplayName":" Notizen "})");
    EXPECT_EQ(ApplicationBundleMetadata::fromBundleURL(full),
              (ApplicationBundleMetadata{"com.apple.Notes", "Notizen"}));

    auto blank = bundles.make("Blank Name.app", R"({"CFBundleIdentifier":"com.x.blank","CFBundleDisplayName":" ","CFBundleName":""})");
    EXPECT_EQ(ApplicationBundleMetadata::fromBundleURL(blank), (ApplicationBundleMetadata{"com.x.blank", "Blank Name"}));

    auto named = bundles.make("N.app", R"({"CFBundleIdentifier":"com.x.n","CFBundleName":"Named"})");
    EXPECT_EQ(ApplicationBundleMetadata::fromBundleURL(named)->displayName, "Named");

    auto noId = bundles.make("NoId.app", R"({"CFBundleName":"No Identifier"})");
    EXPECT_FALSE(ApplicationBundleMetadata::fromBundleURL(noId));
    auto blankId = bundles.make("BlankId.app", R"({"CFBundleIdentifier":"   "})");
    EXPECT_FALSE(ApplicationBundleMetadata::fromBundleURL(blankId));
    auto corrupt = bundles.make("Corrupt.app", "{not json");
    EXPECT_FALSE(ApplicationBundleMetadata::fromBundleURL(corrupt));
    EXPECT_FALSE(ApplicationBundleMetadata::fromBundleURL("/nonexistent/Nothing.app"));
}

TEST(ApplicationBundleMetadataTest, ADesktopsApplicationEntryIsAnApplication) {
    TempBundle bundles;
    EXPECT_EQ(ApplicationBundleMetadata::fromBundleURL(bundles.entry(
                  "org.xfce.mousepad.desktop", "[Desktop Entry]\r\nName=Mousepad\r\nName[en]= Mousepad Editor \r\n"
                                               "Type=Application\r\n[Desktop Action window]\r\nName=New Window\r\n")),
              (ApplicationBundleMetadata{"org.xfce.mousepad", "Mousepad Editor"}));
    EXPECT_EQ(ApplicationBundleMetadata::fromBundleURL(
                  bundles.entry("nameless.desktop", "[Desktop Entry]\nType=Application\nExec=nameless\n")),
              (ApplicationBundleMetadata{"nameless", "nameless"}));
    // In the language the user reads, where the entry has it.
    const auto kwrite = bundles.entry("org.kde.kwrite.desktop",
                                      "[Desktop Entry]\nType=Application\nName=KWrite\nName[de]=KWrite-Texteditor\n");
    for (const auto& [languages, name] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"de_DE", "de", "en"}, "KWrite-Texteditor"}, {{"fr_FR", "fr", "en"}, "KWrite"}, {{}, "KWrite"}}) {
        const auto bundle = ApplicationBundle::open(kwrite, languages);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(ApplicationBundleMetadata::fromBundle(*bundle), (ApplicationBundleMetadata{"org.kde.kwrite", name}));
    }
    EXPECT_FALSE(ApplicationBundleMetadata::fromBundleURL(
        bundles.entry("hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\n")));
    EXPECT_FALSE(ApplicationBundleMetadata::fromBundleURL(
        bundles.entry("link.desktop", "[Desktop Entry]\nType=Link\nName=A Link\nURL=https://example.org\n")));
}

TEST(ApplicationBundleMetadataTest, VersionReaders) {
    const BundleInfoDictionary info{{"CFBundleShortVersionString", "1.4.2"}, {"CFBundleVersion", "142"}};
    EXPECT_EQ(shortVersionString(info), "1.4.2");
    EXPECT_EQ(buildNumber(info), "142");
    EXPECT_EQ(versionLabel(info), "v1.4.2");
    const BundleInfoDictionary odd{{"CFBundleShortVersionString", ""}, {"CFBundleVersion", 142}};
    EXPECT_EQ(shortVersionString(odd), "");
    EXPECT_FALSE(versionLabel(odd));
    EXPECT_FALSE(buildNumber(odd));
}
