#include "Dravel/focus/AXTextGeometryResolver.h"
#include "Dravel/focus/AXUIElement.h"
#include "Platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

#include <map>

namespace dravel {
namespace {

using platform::AXAttributeValue;
using platform::AXElement;
using platform::AXError;
using platform::AXTextMarker;
using platform::AXTextMarkerRange;
using platform::Rect;

// ---- locating static-text runs in the field text

TEST(RunAlignmentTest, CanonicallyEquivalentTextsMatch) {
    using R = AXTextGeometryResolver;
    struct Case {
        const char* name;
        std::vector<std::string> runs;
        std::string field;
        std::vector<LocatedRun> expected;
    } cases[] = {
        {"composed runs in decomposed text", {"caf\u00E9", "au lait"}, "cafe\u0301 au lait", {{0, {0, 5}}, {1, {6, 7}}}},
        {"decomposed runs in composed text", {"cafe\u0301", "au lait"}, "caf\u00E9 au lait", {{0, {0, 4}}, {1, {5, 7}}}},
        {"a base letter never matches without its mark", {"cafe", "noir"}, "cafe\u0301 noir", {{1, {6, 4}}}},
        {"marks in another order", {"a\u0307\u0323b"}, "x a\u0323\u0307b", {{0, {2, 4}}}},
        {"Hangul syllables and jamo", {"\u1112\u1161\u11AB\u1100\u116E\u11A8"}, "\uD55C\uAD6D\uC5B4", {{0, {0, 2}}}},
        {"jamo text and syllable runs", {"\uD55C"}, "\u1112\u1161\u11AB \uAE00", {{0, {0, 3}}}},
        {"plain text", {"see the ", "cat"}, "see the cat", {{0, {0, 8}}, {1, {8, 3}}}},
        {"word boundary rejects the inner occurrence", {"at"}, "cat at", {{0, {4, 2}}}},
        {"word boundary over a decomposed letter", {"e\u0301t\u00E9"}, "caf\u00E9t\u00E9 \u00E9te\u0301", {{0, {7, 4}}}},
        {"second pass places a run between located ones", {"ab", "x", "cd"}, "abx cd", {{0, {0, 2}}, {1, {2, 1}}, {2, {4, 2}}}},
        {"unmatched run", {"zz"}, "cafe\u0301", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> runs;
        for (const auto& r : c.runs) runs.push_back(R::normalizedRunText(r));
        EXPECT_EQ(R::alignRuns(runs, R::normalizedRunText(c.field)), c.expected) << c.name;
    }
}

TEST(RunAlignmentTest, PlacementInDecomposedFieldTextUsesItsOwnOffsets) {
    // "re\u0301sume\u0301 draft": 9 units for the first run, 5 for the second.
    const std::string field = "re\u0301sume\u0301 draft";
    const std::vector<std::string> runs = {"r\u00E9sum\u00E9 ", "draft"};
    const auto end = AXTextGeometryResolver::runPlacement(runs, field, 14);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->alignment, RunAlignment::aligned);
    EXPECT_EQ(end->runIndex, 1);
    EXPECT_EQ(end->runLocation, 9);
    EXPECT_DOUBLE_EQ(end->fraction, 1.0);
    const auto inside = AXTextGeometryResolver::runPlacement(runs, field, 3);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->runIndex, 0);
    EXPECT_DOUBLE_EQ(inside->fraction, 3.0 / 9.0);
}

// ---- font names of attributed runs, against the installed fonts

TEST(PreferredFontNameTest, PrefersOnlyNamesOfInstalledFacesOfTheFamily) {
    setFontFamilyLookup(nullptr);  // the installed fonts
    ASSERT_EQ(installedFontFamily("DejaVuSans-Bold"), "DejaVu Sans");
    EXPECT_FALSE(installedFontFamily("NoSuchFace-Bold"));

    auto font = [](std::optional<std::string> name, std::optional<std::string> family,
                   std::optional<std::string> visible = std::nullopt) {
        platform::AXDictionary d;
        if (name) d.entries.emplace_back("AXFontName", *name);
        if (family) d.entries.emplace_back("AXFontFamily", *family);
        if (visible) d.entries.emplace_back("AXVisibleName", *visible);
        return d;
    };
    struct Case {
        platform::AXDictionary axFont;
        std::optional<std::string> expected;
    } cases[] = {
        {font("DejaVuSans-Bold", "DejaVu Sans"), "DejaVuSans-Bold"},       // installed, same family
        {font("LiberationSerif-Bold", "DejaVu Sans"), "DejaVu Sans"},      // installed, other family
        {font("NoSuchFace-Bold", "DejaVu Sans"), "DejaVu Sans"},           // not installed
        {font("DejaVu Sans Wide", "DejaVu Sans"), "DejaVu Sans Wide"},     // starts with the family
        {font("Helvetica-Bold", "Helvetica"), "Helvetica-Bold"},
        {font("NoSuchFace", std::nullopt, "Visible Family"), "Visible Family"},
        {font("NoSuchFace", std::nullopt), "NoSuchFace"},
        {font(std::nullopt, "DejaVu Sans"), "DejaVu Sans"},
        {font("", ""), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(preferredFontName(cases[i].axFont), cases[i].expected) << "case " << i;
    }

    // A lookup that knows no font leaves only the name test.
    setFontFamilyLookup([](std::string_view) { return std::nullopt; });
    EXPECT_EQ(preferredFontName(font("DejaVuSans-Bold", "DejaVu Sans")), "DejaVu Sans");
    setFontFamilyLookup(nullptr);
}

// ---- line geometry through text markers

// A host whose focused element (identity 42) exposes its text through markers
// only: the text is a list of segments, each reported as one "line" with its
// own box, characters 8 points wide. Segments on one visual row stand for the
// inline pieces (links, spans) that web content reports as separate lines.
class MarkerLineHost final : public platform::Accessibility {
public:
    struct Piece {
        std::u16string text;
        double x, y;
        std::uint64_t holder = 100;
        double height = 16;
    };

    explicit MarkerLineHost(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
        long offset = 0;
        for (const auto& p : pieces_) {
            starts_.push_back(offset);
            for (std::size_t i = 0; i < p.text.size(); ++i) chars_.push_back(Rect(p.x + 8.0 * static_cast<double>(i), p.y, 8, p.height));
            text_ += p.text;
            offset += static_cast<long>(p.text.size());
        }
        caret_ = offset;
    }

    AXElement element(std::uint64_t identity = 42) {
        return AXElement(std::make_shared<platform::AXElementHandle>(platform::AXElementHandle{identity, 7, 0}));
    }
    static std::unordered_set<std::string> supported() {
        return {"AXLineTextMarkerRangeForTextMarker", "AXNextTextMarkerForTextMarker",
                "AXPreviousTextMarkerForTextMarker", "AXTextMarkerRangeForUnorderedTextMarkers",
                "AXStringForTextMarkerRange", "AXBoundsForTextMarkerRange", "AXUIElementForTextMarker"};
    }
    static constexpr Rect paragraph{{0, 20}, {600, 100}};

    bool isProcessTrusted() const override { return true; }
    AXElement createSystemWide() override { return {}; }
    AXElement createApplication(std::int32_t) override { return {}; }
    std::expected<std::int32_t, AXError> processIdentifier(const AXElement&) override { return 7; }
    AXError setMessagingTimeout(const AXElement&, float) override { return AXError::success; }
    std::expected<std::vector<std::string>, AXError> copyAttributeNames(const AXElement&) override {
        return std::vector<std::string>{};
    }
    std::expected<std::vector<std::string>, AXError> copyParameterizedAttributeNames(const AXElement&) override {
        return std::vector<std::string>(supported().begin(), supported().end());
    }
    std::expected<AXAttributeValue, AXError> copyAttributeValue(const AXElement& e, std::string_view a) override {
        if (e.identity() == 42 && a == "AXSelectedTextMarkerRange") return AXAttributeValue(range(caret_, caret_));
        if (e.identity() >= 100 && e.identity() < 200 && a == "AXParent") return AXAttributeValue(element(500));
        if (e.identity() == 500 && a == "AXPosition") return AXAttributeValue(paragraph.origin);
        if (e.identity() == 500 && a == "AXSize") return AXAttributeValue(paragraph.size);
        return std::unexpected(AXError::noValue);
    }
    std::expected<AXAttributeValue, AXError> copyParameterizedAttributeValue(const AXElement&, std::string_view a,
                                                                            const AXAttributeValue& p) override {
        const long n = static_cast<long>(text_.size());
        if (const auto* m = p.get<AXTextMarker>()) {
            const long o = m->offset;
            if (a == "AXLineTextMarkerRangeForTextMarker") {
                const auto s = segment(o);
                return AXAttributeValue(range(starts_[s], starts_[s] + static_cast<long>(pieces_[s].text.size())));
            }
            if (a == "AXPreviousTextMarkerForTextMarker" && o > 0) return AXAttributeValue(marker(o - 1));
            if (a == "AXNextTextMarkerForTextMarker" && o < n) return AXAttributeValue(marker(o + 1));
            if (a == "AXUIElementForTextMarker") return AXAttributeValue(element(pieces_[segment(o)].holder));
        }
        if (const auto* pair = p.get<platform::AXArray>(); pair && a == "AXTextMarkerRangeForUnorderedTextMarkers") {
            const long x = pair->items.at(0).get<AXTextMarker>()->offset, y = pair->items.at(1).get<AXTextMarker>()->offset;
            return AXAttributeValue(range(std::min(x, y), std::max(x, y)));
        }
        if (const auto* r = p.get<AXTextMarkerRange>()) {
            const long s = r->start.offset, e = r->end.offset;
            if (a == "AXStringForTextMarkerRange")
                return AXAttributeValue(sim::toUTF8(std::u16string_view(text_).substr(static_cast<std::size_t>(s),
                                                                                       static_cast<std::size_t>(e - s))));
            if (a == "AXBoundsForTextMarkerRange") {
                for (std::size_t i = 0; i < pieces_.size(); ++i) {
                    if (starts_[i] == s && starts_[i] + static_cast<long>(pieces_[i].text.size()) == e) {
                        const auto& pc = pieces_[i];
                        return AXAttributeValue(Rect(pc.x, pc.y, 8.0 * static_cast<double>(pc.text.size()), pc.height));
                    }
                }
                if (e == s + 1) return AXAttributeValue(chars_[static_cast<std::size_t>(s)]);
            }
        }
        return std::unexpected(AXError::noValue);
    }
    std::expected<bool, AXError> isAttributeSettable(const AXElement&, std::string_view) override { return false; }
    AXError setAttributeValue(const AXElement&, std::string_view, const AXAttributeValue&) override {
        return AXError::failure;
    }
    std::expected<std::vector<std::string>, AXError> copyActionNames(const AXElement&) override {
        return std::vector<std::string>{};
    }
    AXError performAction(const AXElement&, std::string_view) override { return AXError::failure; }
    std::expected<AXElement, AXError> copyElementAtPosition(const AXElement&, float, float) override {
        return std::unexpected(AXError::noValue);
    }

private:
    static AXTextMarker marker(long o) { return {1, o}; }
    static AXTextMarkerRange range(long s, long e) { return {marker(s), marker(e)}; }
    std::size_t segment(long o) const {
        for (std::size_t i = 0; i + 1 < pieces_.size(); ++i) {
            if (o < starts_[i + 1]) return i;
        }
        return pieces_.size() - 1;
    }

    std::vector<Piece> pieces_;
    std::vector<long> starts_;
    std::vector<Rect> chars_;
    std::u16string text_;
    long caret_ = 0;
};

TEST(TextMarkerLineGeometryTest, MergesSegmentsOfOneVisualRow) {
    using Piece = MarkerLineHost::Piece;
    const std::optional<Rect> none;
    std::vector<Piece> tenCells;
    for (int i = 0; i < 10; ++i) tenCells.push_back({u"a", 100.0 + 8 * i, 50});
    struct Case {
        const char* name;
        std::vector<Piece> pieces;  // the caret sits at the end of the last one
        Rect lineRect;
        std::optional<Rect> firstCharacter, previousLine, previousLineFirstCharacter;
    } cases[] = {
        {"one segment", {{u"hello", 100, 50}}, Rect(100, 50, 40, 16), Rect(100, 50, 8, 16), none, none},
        {"a link continues the row", {{u"see ", 100, 50}, {u"link", 132, 50}},
         Rect(100, 50, 64, 16), Rect(100, 50, 8, 16), none, none},
        {"merged row below a line", {{u"first", 100, 30}, {u"see ", 100, 50}, {u"link", 132, 50}},
         Rect(100, 50, 64, 16), Rect(100, 50, 8, 16), Rect(100, 30, 40, 16), Rect(100, 30, 8, 16)},
        {"a far piece on the same row is no continuation", {{u"left", 10, 50}, {u"right", 200, 50}},
         Rect(200, 50, 40, 16), Rect(200, 50, 8, 16), none, none},
        {"a piece touching within one height continues", {{u"left", 10, 50}, {u"right", 57, 50}},
         Rect(10, 50, 87, 16), Rect(10, 50, 8, 16), none, none},
        {"a much taller piece is the line above", {{u"big", 100, 38, 100, 40}, {u"tail", 124, 50}},
         Rect(124, 50, 32, 16), Rect(124, 50, 8, 16), Rect(100, 38, 24, 40), Rect(100, 38, 8, 40)},
        {"a line above in another element is not reported", {{u"first", 100, 30, 101}, {u"second", 100, 50}},
         Rect(100, 50, 48, 16), Rect(100, 50, 8, 16), none, none},
        {"a bullet is cut off the line", {{u"\u2022 item", 100, 50}}, Rect(116, 50, 32, 16), Rect(116, 50, 8, 16), none,
         none},
        {"a bulleted piece before the caret's piece", {{u"\u2022  go ", 100, 50}, {u"now", 156, 50}},
         Rect(124, 50, 56, 16), Rect(124, 50, 8, 16), none, none},
        {"at most eight merges", tenCells, Rect(108, 50, 72, 16), Rect(108, 50, 8, 16), none, none},
    };
    for (const auto& c : cases) {
        MarkerLineHost host(c.pieces);
        AXUIElement element(host, host.element());
        const auto g = element.textMarkerLineGeometry(MarkerLineHost::supported());
        ASSERT_TRUE(g) << c.name;
        EXPECT_EQ(g->lineRect, c.lineRect) << c.name;
        EXPECT_EQ(g->firstCharacterRect, c.firstCharacter) << c.name;
        EXPECT_EQ(g->previousLineRect, c.previousLine) << c.name;
        EXPECT_EQ(g->previousLineFirstCharacterRect, c.previousLineFirstCharacter) << c.name;
        EXPECT_EQ(g->paragraphFrame, MarkerLineHost::paragraph) << c.name;
    }
}

TEST(TextMarkerLineGeometryTest, WithoutElementLookupNoLineAboveIsReported) {
    MarkerLineHost host({{u"first", 100, 30}, {u"second", 100, 50}});
    AXUIElement element(host, host.element());
    auto supported = MarkerLineHost::supported();
    supported.erase("AXUIElementForTextMarker");
    const auto g = element.textMarkerLineGeometry(supported);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->lineRect, Rect(100, 50, 48, 16));
    EXPECT_FALSE(g->previousLineRect);
    EXPECT_FALSE(g->paragraphFrame);
    supported.erase("AXLineTextMarkerRangeForTextMarker");
    EXPECT_FALSE(element.textMarkerLineGeometry(supported));
}

}  // namespace
}  // namespace dravel
