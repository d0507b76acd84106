#include "Platform/linux/IconTheme.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace dravel::platform {
namespace {

namespace fs = std::filesystem;

// A small icon folder of the test's own: the user's theme "Mine", which
// inherits "Parent", which inherits "hicolor"; plain pixmaps beside them.
class IconThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("dravel-icons-" + std::to_string(::getpid()));
        fs::remove_all(root);
        theme("hicolor", "",
              "[16x16/apps]\nSize=16\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n\n"
              "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n\n"
              "[32x32@2/apps]\nSize=32\nScale=2\nType=Fixed\n",
              "16x16/apps,48x48/apps,scalable/apps,32x32@2/apps");
        theme("Parent", "hicolor", "[32x32/apps]\nSize=32\nType=Threshold\n", "32x32/apps");
        theme("Mine", "Parent", "[24x24/apps]\nSize=24\nType=Fixed\n", "24x24/apps");

        png("hicolor/48x48/apps/editor.png", Color{1, 0, 0, 1}, 48);
        png("hicolor/16x16/apps/editor.png", Color{1, 0, 0, 1}, 16);
        svg("hicolor/scalable/apps/editor.svg", "#0000ff");
        png("hicolor/32x32@2/apps/doubled.png", Color{1, 0, 0, 1}, 64);
        png("Parent/32x32/apps/terminal.png", Color{0, 1, 0, 1}, 32);
        png("hicolor/48x48/apps/terminal.png", Color{1, 0, 0, 1}, 48);
        png("Mine/24x24/apps/mail.png", Color{0, 0, 1, 1}, 24);
        png("hicolor/48x48/apps/mail.png", Color{1, 0, 0, 1}, 48);
        png("pixmaps/legacy.png", Color{0, 1, 0, 1}, 20);
        std::ofstream(root / "secret.png") << "not an icon";
    }
    void TearDown() override { fs::remove_all(root); }

    void theme(const std::string& name, const std::string& inherits, const std::string& groups,
               const std::string& directories) {
        fs::create_directories(root / "icons" / name);
        std::ofstream index(root / "icons" / name / "index.theme");
        index << "[Icon Theme]\nName=" << name << "\n";
        if (!inherits.empty()) index << "Inherits=" << inherits << "\n";
        index << "Directories=" << directories << "\n\n" << groups;
    }
    void png(const std::string& relative, Color colour, int size) {
        const fs::path file = relative.starts_with("pixmaps") ? root / relative : root / "icons" / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << *Bitmap::make(size, size, 1, colour).encodedPNG();
    }
    void svg(const std::string& relative, const std::string& fill) {
        const fs::path file = root / "icons" / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
                               "<rect width='16' height='16' fill='" << fill << "'/></svg>";
    }
    IconTheme themed(std::string name = "Mine") {
        return IconTheme({.baseDirectories = {root / "icons"}, .pixmapDirectories = {root / "pixmaps"},
                          .themeName = std::move(name)});
    }
    fs::path icons(const std::string& relative) const { return root / "icons" / relative; }

    fs::path root;
};

TEST_F(IconThemeTest, TheUsersThemeComesFirstThenWhatItInheritsThenHicolorThenThePixmaps) {
    const IconTheme icons = themed();
    EXPECT_EQ(icons.themes(), (std::vector<std::string>{"Mine", "Parent", "hicolor"}));
    EXPECT_EQ(icons.lookup("mail", 24), this->icons("Mine/24x24/apps/mail.png"));
    EXPECT_EQ(icons.lookup("terminal", 32), this->icons("Parent/32x32/apps/terminal.png"));
    // Within its threshold a folder of another size matches too.
    EXPECT_EQ(icons.lookup("terminal", 30), this->icons("Parent/32x32/apps/terminal.png"));
    EXPECT_EQ(icons.lookup("legacy", 48), root / "pixmaps/legacy.png");
    EXPECT_EQ(icons.lookup("nowhere", 48), std::nullopt);
    // Without a theme of the user's, hicolor alone.
    EXPECT_EQ(themed("Missing").themes(), std::vector<std::string>{"hicolor"});
    EXPECT_EQ(themed("Missing").lookup("mail", 24), this->icons("hicolor/48x48/apps/mail.png"));
}

TEST_F(IconThemeTest, AnExactSizeWinsThenAScalableDrawingThenTheClosestSize) {
    const IconTheme icons = themed();
    EXPECT_EQ(icons.lookup("editor", 16), this->icons("hicolor/16x16/apps/editor.png"));
    EXPECT_EQ(icons.lookup("editor", 48), this->icons("hicolor/48x48/apps/editor.png"));
    EXPECT_EQ(icons.lookup("editor", 128), this->icons("hicolor/scalable/apps/editor.svg"));
    // Only fixed sizes to choose from: the nearest; folders of doubled
    // pixels are not taken for their size.
    EXPECT_EQ(icons.lookup("mail", 40), this->icons("Mine/24x24/apps/mail.png"));
    EXPECT_EQ(icons.lookup("doubled", 32), std::nullopt);
}

TEST_F(IconThemeTest, APathIsItsFileAndANameNeverLeavesTheIconFolders) {
    const IconTheme icons = themed();
    EXPECT_EQ(icons.lookup((root / "pixmaps/legacy.png").string(), 48), root / "pixmaps/legacy.png");
    EXPECT_EQ(icons.lookup("/nonexistent/icon.png", 48), std::nullopt);
    EXPECT_EQ(icons.lookup("../../secret", 48), std::nullopt);
    EXPECT_EQ(icons.lookup("apps/../../secret", 48), std::nullopt);
    // A name written with its file's extension is still found.
    EXPECT_EQ(icons.lookup("mail.png", 24), this->icons("Mine/24x24/apps/mail.png"));
    EXPECT_EQ(themed("../icons/Mine").themes(), std::vector<std::string>{"hicolor"});
}

TEST_F(IconThemeTest, IconsAreDrawnAtTheSizeAskedForAndKeptByNameAndSize) {
    const IconTheme icons = themed();
    const auto bitmap = icons.icon("terminal", 32);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 32);
    EXPECT_EQ(bitmap->height, 32);
    const std::uint8_t* middle = bitmap->pixel(16, 16);
    EXPECT_EQ(middle[1], 255);  // green
    EXPECT_EQ(middle[3], 255);

    // A drawing, rendered at the size.
    const auto drawn = icons.icon("editor", 96);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->width, 96);
    EXPECT_EQ(drawn->pixel(48, 48)[2], 255);  // blue
    EXPECT_EQ(drawn->pixel(48, 48)[0], 0);

    EXPECT_EQ(icons.icon("terminal", 32).get(), bitmap.get());
    EXPECT_NE(icons.icon("terminal", 64).get(), bitmap.get());
    EXPECT_EQ(icons.icon("nowhere", 32), nullptr);
    // A file that is no image draws nothing.
    EXPECT_EQ(icons.icon((root / "secret.png").string(), 32), nullptr);
}

}  // namespace
}  // namespace dravel::platform
