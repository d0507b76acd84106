// An application's desktop entry, and its name in the desktop's language.

#include "Platform/foundation/DesktopEntry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace dravel::platform {
namespace {

namespace fs = std::filesystem;

class DesktopEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/dravel-desktop-entry-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name) << text;
        return folder_ / name;
    }
    fs::path folder_;
};

TEST(DesktopEntryLocaleTest, TheLocalesNamesAreLookedUpMostSpecificFirst) {
    using Environment = std::map<std::string, std::string, std::less<>>;
    struct Case {
        const char* name;
        Environment environment;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"no locale", {}, {}},
        {"C", {{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, {}},
        {"a country and an encoding", {{"LANG", "de_AT.UTF-8"}}, {"de_AT", "de"}},
        {"a modifier", {{"LANG", "sr_RS.UTF-8@latin"}}, {"sr_RS@latin", "sr_RS", "sr@latin", "sr"}},
        {"LC_MESSAGES before LANG", {{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "fr_FR.UTF-8"}}, {"fr_FR", "fr"}},
        {"LC_ALL before both", {{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "it_IT"}}, {"it_IT", "it"}},
        {"LANGUAGE's list first",
         {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "pt_BR:pt:en"}},
         {"pt_BR", "pt", "en", "de_DE", "de"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopEntry::localeNames(ProcessInfo({"dravel"}, c.environment)), c.names) << c.name;
}

TEST_F(DesktopEntryTest, AnEntrysNameIsItsMostWantedTranslationElseItsName) {
    const auto file = write("xfce4-terminal.desktop",
                            "[Desktop Entry]\nName[de]=Xfce-Terminal\nName=Xfce Terminal\nName[pt_BR]=Terminal do Xfce\n"
                            "Name[fr]=\nType=Application\nExec=xfce4-terminal\n"
                            "[Desktop Action preferences]\nName=Terminal Preferences\nExec=xfce4-terminal --preferences\n");
    struct Case {
        std::vector<std::string> localeNames;
        const char* name;
    };
    const Case cases[] = {
        {{}, "Xfce Terminal"},
        {{"de_DE", "de"}, "Xfce-Terminal"},
        {{"pt_BR", "pt", "de"}, "Terminal do Xfce"},
        {{"pt", "de"}, "Xfce-Terminal"},
        // An empty translation is none.
        {{"fr_FR", "fr"}, "Xfce Terminal"},
        {{"ja_JP", "ja"}, "Xfce Terminal"},
    };
    for (const auto& c : cases) {
        const auto entry = DesktopEntry::read(file, "xfce4-terminal", c.localeNames);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, c.name) << (c.localeNames.empty() ? "" : c.localeNames.front());
        EXPECT_EQ(entry->program, "xfce4-terminal");
        EXPECT_FALSE(entry->programTakesOptions);
    }
}

TEST_F(DesktopEntryTest, TheProgramItStartsItsOptionsAndWhatElseNamesIt) {
    const auto settings = DesktopEntry::read(
        write("settings.desktop", "[Desktop Entry]\r\nType = Application\r\nName=Xfce Terminal Settings\r\n"
                                  "Exec=xfce4-terminal --preferences\r\nIcon=org.xfce.terminal\r\n"
                                  "StartupWMClass=Xfce4-terminal-settings\r\nNoDisplay=true\r\n"),
        "settings", {});
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->program, "xfce4-terminal");
    EXPECT_TRUE(settings->programTakesOptions);
    EXPECT_EQ(settings->icon, "org.xfce.terminal");
    EXPECT_EQ(settings->startupWindowClass, "Xfce4-terminal-settings");
    EXPECT_TRUE(settings->noDisplay);

    const auto quoted = DesktopEntry::read(
        write("quoted.desktop", "[Desktop Entry]\nType=Application\nName=Q\nExec=\"/opt/some where/prog\" %U\n"), "quoted",
        {});
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->program, "prog");
    EXPECT_FALSE(quoted->programTakesOptions);

    EXPECT_FALSE(DesktopEntry::read(write("hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\nHidden=true\n"),
                                    "hidden", {}));
    EXPECT_FALSE(DesktopEntry::read(write("link.desktop", "[Desktop Entry]\nType=Link\nName=L\n"), "link", {}));
    EXPECT_FALSE(DesktopEntry::read(folder_ / "missing.desktop", "missing", {}));
}

}  // namespace
}  // namespace dravel::platform
