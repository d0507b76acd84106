#include "RenderedPixels.h"
#include "UITestSupport.h"

#include "Platform/ui/Renderer.h"
#include "Platform/ui/SvgArtwork.h"
#include "Platform/ui/SymbolIcons.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>
#include <set>
#include <sstream>

namespace dravel::platform::ui::testing {

namespace {

bool isSymbolLike(std::string_view s) {
    if (s.empty() || s.front() < 'a' || s.front() > 'z' || s.back() == '.') return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c == '.' && s[i - 1] != '.');
        if (!ok) return false;
    }
    return true;
}

// Identifiers of other kinds that look like dotted symbol names.
bool isOtherIdentifier(std::string_view s) {
    static const std::set<std::string_view> prefixes = {
        "com", "org", "net", "io", "co", "ru", "md", "company", "public", "settings", "onboarding", "performance",
        "permission", "acknowledgements", "mail", "fdic", "llama", "hw", "unknown", "dravel", "emoji", "a", "c"};
    return prefixes.contains(s.substr(0, s.find('.')));
}

struct Literal {
    std::size_t begin, end;  // the quotes
    std::string_view text;
};

std::vector<Literal> literals(std::string_view line) {
    std::vector<Literal> out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '"') continue;
        std::size_t j = i + 1;
        while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
        if (j >= line.size()) break;
        out.push_back({i, j, line.substr(i + 1, j - i - 1)});
        i = j;
    }
    return out;
}

bool onlySeparator(std::string_view between) {
    return between.find_first_not_of(", ") == std::string_view::npos && between.find(',') != std::string_view::npos;
}

// The symbol names the application's sources hand to the views: lower-case
// literals on lines that make or carry a symbol (Symbol(...), systemImage,
// ...Symbol fields), the dotted names anywhere that are not identifiers of
// another kind (bundle identifiers, accessibility identifiers, file names),
// and the symbol column of the settings tables (`{"id", Category::x,
// "Title", "symbol", ...`).
std::set<std::string> symbolNamesInSources(const std::filesystem::path& root) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        for (std::string text; std::getline(in, text);) {
            std::string_view line = text;
            if (auto comment = line.find("//"); comment != std::string_view::npos) line = line.substr(0, comment);
            const bool carriesSymbol = line.find("ymbol") != std::string_view::npos ||
                                       line.find("systemImage") != std::string_view::npos ||
                                       line.find("Label(") != std::string_view::npos;
            const auto found = literals(line);
            for (std::size_t k = 0; k < found.size(); ++k) {
                const auto name = found[k].text;
                if (!isSymbolLike(name)) continue;
                // An accessibility identifier is not a symbol, whatever it looks like.
                if (line.substr(0, found[k].begin).ends_with("accessibilityIdentifier(")) continue;
                const bool dotted = name.find('.') != std::string_view::npos && !isOtherIdentifier(name);
                // A table row: {"id", Enum::value, "Title", "symbol", ...
                bool tableColumn = false;
                if (k >= 1) {
                    const auto before = line.substr(0, found[k - 1].begin);
                    const auto scope = before.rfind("::");
                    const auto sep = before.find_last_not_of(", ");
                    tableColumn = scope != std::string_view::npos && sep != std::string_view::npos && sep > scope &&
                                  onlySeparator(line.substr(found[k - 1].end + 1, found[k].begin - found[k - 1].end - 1));
                    for (std::size_t c = scope + 2; tableColumn && c <= sep; ++c)
                        tableColumn = std::isalnum(static_cast<unsigned char>(line[c])) || line[c] == '_';
                }
                if (carriesSymbol || dotted || tableColumn) names.emplace(name);
            }
        }
    }
    return names;
}

// Pixels of the colour in the area's outer ring `ring` pixels wide.
int inkInRing(const Bitmap& bitmap, const BitmapArea& area, int ring, RGBA colour) {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const bool inRing = x < area.left + ring || x >= area.right - ring || y < area.top + ring ||
                                y >= area.bottom - ring;
            if (inRing && colourDistance(pixelColour(bitmap, x, y), colour) < 0.2) ++count;
        }
    return count;
}

}  // namespace

TEST(SymbolIcons, EverySymbolNameTheApplicationUsesHasAnIconFile) {
    const char* source = std::getenv("DRAVEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const auto names = symbolNamesInSources(std::filesystem::path(source) / "Dravel");
    // The scan still finds the views' symbols, from each kind of place.
    ASSERT_GT(names.size(), 100u);
    for (const char* known : {"graduationcap", "clock.arrow.circlepath", "xmark.circle.fill", "power"})
        ASSERT_TRUE(names.contains(known)) << known;
    EXPECT_FALSE(names.contains("com.apple.safari"));
    const auto& resources = SvgArtwork::resourceFolder();
    for (const auto& name : names) {
        const auto icon = SymbolIcons::iconFor(name);
        EXPECT_FALSE(icon.empty()) << "no icon for the symbol \"" << name << "\"";
        if (!icon.empty()) {
            EXPECT_TRUE(std::filesystem::is_regular_file(SymbolIcons::iconPath(resources, icon)))
                << "the icon file of \"" << name << "\" is missing: " << icon;
        }
    }
}

using SymbolIconsRenderTest = UITestBase;

// A symbol draws its icon in the view's colour inside its frame; a name with
// no icon keeps the outlined box, which the same check tells apart. The logo
// draws as artwork of its own, not as the grey box of an unknown image.
TEST_F(SymbolIconsRenderTest, SymbolsDrawTheirIconInTheViewsColourAndTheLogoItsArtwork) {
    auto w = show(HStack(Symbol("trash").font(Font::system(40)).foregroundStyle(Color::red_()),
                         Symbol("gearshape.fill").font(Font::system(40)).foregroundStyle(Color::blue_()),
                         Symbol("no.such.symbol").font(Font::system(40)).foregroundStyle(Color::red_()),
                         Image("DravelLogo").resizable().frame(64, 64).accessibilityIdentifier("logo"))
                      .padding(8),
                  Rect(100, 100, 260, 90));
    Renderer renderer(ui);
    auto bitmap = renderer.drawWindow(*w, 2);
    ASSERT_TRUE(bitmap) << description(bitmap.error());
    const ColorScheme scheme = ui.environment().colorScheme;
    const RGBA red = resolve(Color::red_(), scheme), blue = resolve(Color::blue_(), scheme);
    auto areaOf = [&](const Query& q) { return areaInWindowPicture(*w, must(q).frame(), 2, *bitmap); };

    const BitmapArea trash = areaOf(Query::withSymbol("trash"));
    EXPECT_GT(pixelsNear(*bitmap, trash, red), 300);
    EXPECT_EQ(inkInRing(*bitmap, trash, 4, red), 0);
    EXPECT_GT(pixelsNear(*bitmap, areaOf(Query::withSymbol("gearshape.fill")), blue), 300);
    EXPECT_GT(inkInRing(*bitmap, areaOf(Query::withSymbol("no.such.symbol")), 4, red), 100);

    const BitmapArea logo = areaOf(Query::id("logo"));
    EXPECT_GT(pixelsNear(*bitmap, logo, RGBA{0x4a / 255.0, 0x6e / 255.0, 0xec / 255.0, 1}, 0.15), 2000);

    std::filesystem::create_directories(DRAVEL_UI_SAMPLE_DIR);
    ASSERT_TRUE(renderer.writePNG(*bitmap, std::filesystem::path(DRAVEL_UI_SAMPLE_DIR) / "symbol-icons.png"));
}

}  // namespace dravel::platform::ui::testing
