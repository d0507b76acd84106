// The caret from what toolkits answer for the characters around it, and the
// toolkits whose answers are relative to their windows: tables of the
// answers GTK 3, GTK 4, Qt 5 and Chromium give.

#include "Platform/atspi/AtspiCaretPlacement.h"
#include "Platform/atspi/AtspiGeometry.h"
#include "Platform/atspi/AtspiTextReader.h"

#include <gtest/gtest.h>

namespace dravel::platform {
namespace {

TEST(AtspiCaretPlacementTest, TheCaretComesFromTheCharactersAroundIt) {
    const Rect zeros(0, 0, 0, 0);
    struct Case {
        const char* name;
        CaretNeighbourhood around;
        std::optional<Rect> expected;
    };
    const Case cases[] = {
        // GTK 3 and Chromium: the character after the caret.
        {"inside the text: the leading edge of the character after", {Rect(240, 110, 9, 18)}, Rect(240, 110, 0, 18)},
        // GTK 3 and GTK 4 at the end of the text: a zero-width box.
        {"the end of the text, where the toolkit answers one", {Rect(194, 80, 0, 23)}, Rect(194, 80, 0, 23)},
        // Qt 5 at the end of the text: zeros; the character before is exact.
        {"zeros at the end: the trailing edge of the character before",
         {zeros, Rect(624, 363, 13, 25)},
         Rect(637, 363, 0, 25)},
        {"nothing at the end, the character before answers",
         {std::nullopt, Rect(624, 363, 13, 25)},
         Rect(637, 363, 0, 25)},
        // Qt 5 after a final line break: the break's box sits at the end of
        // the line above; the caret starts the next line.
        {"after a final line break: the next line, where the line above starts",
         {zeros, Rect(533, 363, 0, 25), true, Rect(505, 363, 14, 25)},
         Rect(505, 388, 0, 25)},
        {"after a line break with no line start known", {zeros, Rect(533, 363, 0, 25), true}, std::nullopt},
        {"nothing answers", {zeros, zeros}, std::nullopt},
        {"an empty text", {zeros}, std::nullopt},
        {"a box without height is no box", {Rect(10, 10, 5, 0), Rect(4, 10, 6, 16)}, Rect(10, 10, 0, 16)},
    };
    for (const auto& c : cases) EXPECT_EQ(AtspiCaretPlacement::caret(c.around), c.expected) << c.name;
}

// A scrolled Qt plain-text edit or GTK 4 text view can give the caret
// thousands of pixels below the edit it stands in; one beside the text, on
// the edit's border or a line past it is still the edit's.
TEST(AtspiCaretPlacementTest, ACaretFarOutsideItsEditIsNotWhereItIsDrawn) {
    const Rect frame(100, 200, 400, 600);
    const struct {
        const char* name;
        Rect caret;
        bool standsIn;
    } cases[] = {
        {"inside", Rect(300, 571, 0, 18), true},
        {"on the last line, cut by the bottom edge", Rect(104, 790, 0, 18), true},
        {"at the end of a line on the right edge", Rect(500, 400, 0, 18), true},
        {"a line above the top, scrolled just out of view", Rect(104, 184, 0, 18), true},
        {"at its place in the whole document", Rect(104, 26181, 0, 18), false},
        {"above the edit by its scroll bar's lines", Rect(104, -5000, 0, 18), false},
        {"beside the edit", Rect(900, 400, 0, 18), false},
    };
    for (const auto& c : cases) EXPECT_EQ(AtspiCaretPlacement::standsIn(c.caret, frame), c.standsIn) << c.name;
}

TEST(AtspiCaretPlacementTest, LineBreaksAreTheCharactersThatEndALine) {
    for (const char* c : {"\n", "\r", "\r\n", "\u2028", "\u2029"}) EXPECT_TRUE(AtspiCaretPlacement::isLineBreak(c));
    for (const char* c : {" ", "a", "\t", ""}) EXPECT_FALSE(AtspiCaretPlacement::isLineBreak(c));
}

TEST(AtspiToolkitGeometryTest, EachToolkitsDeparturesFromTheProtocol) {
    struct Case {
        const char* name;
        const char* version;
        bool windowRelative;
    };
    const Case cases[] = {
        {"GTK", "4.8.3", true},     {"GTK", "4.14.1", true},    {"gtk", "5.0", true},
        {"GTK", "3.24.38", false},  {"gail", "3.24.38", false}, {"Qt", "5.15.8", false},
        {"Chromium", "120", false}, {"Gecko", "115.0", false},  {"", "", false},
    };
    for (const auto& c : cases) {
        const auto toolkit = AtspiToolkitGeometry::of(c.name, c.version);
        EXPECT_EQ(toolkit.windowRelative, c.windowRelative) << c.name << " " << c.version;
        EXPECT_EQ(toolkit.fontSizesInPixels, c.windowRelative) << c.name << " " << c.version;
        EXPECT_EQ(toolkit.qtTextWidgets, std::string_view(c.name) == "Qt") << c.name << " " << c.version;
        EXPECT_EQ(toolkit.rangeTakesInItsEnd, std::string_view(c.name) == "Qt") << c.name << " " << c.version;
        EXPECT_EQ(toolkit.insertsParagraphSeparators, std::string_view(c.name) == "Qt") << c.name << " " << c.version;
        // Sizes in pixels per point on a display of 120 pixels per inch.
        const double perPoint = c.windowRelative ? 1 : std::string_view(c.name) == "Qt" ? 120.0 / 72 : 96.0 / 72;
        EXPECT_DOUBLE_EQ(AtspiTextReader::pixelsPerPoint(toolkit, 120), perPoint) << c.name << " " << c.version;
        EXPECT_FALSE(toolkit.toplevelPlacementStale) << c.name << " " << c.version;
    }
    // LibreOffice's own frames on GTK 3 keep the place they were made at;
    // another GTK 3 application's are where the window manager put them.
    EXPECT_TRUE(AtspiToolkitGeometry::of("gtk", "3.24.38", "soffice.bin").toplevelPlacementStale);
    EXPECT_FALSE(AtspiToolkitGeometry::of("gtk", "3.24.38", "mousepad").toplevelPlacementStale);
    EXPECT_FALSE(AtspiToolkitGeometry::of("gtk", "3.24.38", "soffice.bin").windowRelative);
}

// The family of a "family-name" text attribute: GTK's as it stands, Qt's
// quoted, Scintilla's (Geany) with its mark of a face drawn through Pango.
TEST(AtspiTextReaderTest, AFontFamilyAsEachToolkitNamesIt) {
    struct Case {
        const char* attribute;
        const char* family;
    };
    const Case cases[] = {
        {"Cantarell", "Cantarell"},      {"\"DejaVu Sans\"", "DejaVu Sans"}, {"!Monospace", "Monospace"},
        {"!DejaVu Sans Mono", "DejaVu Sans Mono"}, {"Noto Sans!", "Noto Sans!"}, {"\"", "\""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AtspiTextReader::fontFamily(c.attribute), c.family) << c.attribute;
}

// gnome-text-editor (GTK 4, client-side decorations, no compositor): its X
// window is 700x520, its toolkit's window 690x510, and the text it reports
// at 12,61 it draws at 17,66 of the X window.
TEST(AtspiGeometryTest, AWindowsEvenMarginAroundItsToolkitsWindowIsFound) {
    struct Case {
        const char* name;
        Size display, toolkit;
        std::optional<Point> margin;
    };
    const Case cases[] = {
        {"client-side decorations without a compositor", {700, 520}, {690, 510}, Point{5, 5}},
        {"the same size", {420, 360}, {420, 360}, Point{}},
        {"a pixel apart, rounded", {421, 360}, {420, 361}, Point{}},
        {"an odd margin", {701, 521}, {690, 510}, Point{5, 5}},
        {"wider only: not a margin", {700, 510}, {690, 510}, std::nullopt},
        {"taller only: not a margin", {690, 560}, {690, 510}, std::nullopt},
        {"smaller: not a margin", {600, 420}, {690, 510}, std::nullopt},
        {"too wide for a margin", {900, 720}, {690, 510}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AtspiGeometry::evenMargin(c.display, c.toolkit), c.margin) << c.name;
}

}  // namespace
}  // namespace dravel::platform
