#pragma once

// How the ghost text takes the host's look. `GhostFontResolver` turns the
// field's reported style, the host's measured line sample, the caret box
// height and the host's renderer into a font, tagged with how the face was
// found (its provenance) and how well its widths agree with the host's.
// `GhostBaselinePolicy` places the baseline inside a line box with the
// rules of the text system or of a web engine.
//
// Both are stateless: every operation is a function of its arguments and
// of the fonts the catalog offers. Called on the main thread; sizes in
// points.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Dravel/focus/FocusGeometryRecords.h"
#include "Platform/fonts/Font.h"

namespace dravel {

struct GhostBaselinePolicy {
    enum class HostRenderer { textKit, webEngine };

    // Families whose web rendering adds 15 % of the line to the ascent.
    static const std::set<std::string, std::less<>>& webExtraAscentFamilies();

    // The distance from the top of a line box of `boxHeight` to the
    // font's baseline.
    static double baselineOffset(const platform::Font& font, HostRenderer renderer, double boxHeight);
    static double webEngineBaselineOffset(const platform::Font& font, double boxHeight);
};

struct GhostFontResolver {
    enum class Provenance {
        hostFace,
        hostFamily,
        hostSizeMatchedFamily,
        hostSizeScaledSystem,
        hostSizeSystem,
        caretDerived,
        caretDerivedCalibrated,
        hostFaceScaled,
        pixelMatched,
        hostRemembered,
        hostAdvanceFitted,
    };
    // "host_face", "host_family", ... as the logs show them.
    static std::string_view rawValue(Provenance provenance);
    static std::optional<Provenance> parseProvenance(std::string_view raw);
    // Not the host's own face: every case but hostFace, hostFamily and
    // hostFaceScaled.
    static bool isSubstituteFace(Provenance provenance);
    static bool isCaretDerived(Provenance provenance);

    // The field's style and line sample are borrowed for the call; either
    // may be absent.
    struct Input {
        const ResolvedFieldStyle* style = nullptr;
        const HostTextMetrics* hostMetrics = nullptr;
        double caretBoxHeight = 0;  // 0 or less: unknown
        GhostBaselinePolicy::HostRenderer renderer = GhostBaselinePolicy::HostRenderer::textKit;
        double sizeMultiplier = 1;  // carried for the caller
    };

    struct Resolution {
        platform::Font font;
        Provenance provenance = Provenance::hostSizeSystem;
        double widthAgreement = 1;
        friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    // Tried in this order when the host reports a size but no face.
    static const std::vector<std::string>& sizeMatchCandidateFamilies();

    static Resolution resolve(const Input& input);
    static Resolution scaledSystemFont(double pointSize, std::string_view sample, double sampleWidth);

    // A face by PostScript name: names beginning with "." or "SFMono" are
    // the system faces (monospaced when the name contains "mono"), at the
    // weight the name spells; any other name is the installed face.
    static std::optional<platform::Font> fontNamed(std::string_view name, double size);
    // "SF Mono" and names containing "Monospaced": the monospaced system
    // font at regular weight; names beginning with "." or containing
    // "system": the system font; otherwise the face whose PostScript name is
    // the family name when its family matches exactly, else the family's
    // regular upright face. Nothing for a family that is not available.
    static std::optional<platform::Font> font(std::string_view family, double size);

    static platform::Font fittingFont(const platform::Font& font, std::string_view sample, double targetWidth);
    static platform::Font resizedFont(const platform::Font& font, double pointSize);
    static platform::Font boldFont(const platform::Font& font);
    static platform::Font italicFont(const platform::Font& font);
    static std::optional<double> predictedCaretX(double lineStartX, std::string_view lineText,
                                                 const platform::Font& font, double observedCaretX,
                                                 bool isRightToLeft);

    // The system font (regular weight unless given).
    static platform::Font systemFont(double pointSize);

    // Steps, exposed for tests.
    static std::optional<double> trustedReportedPointSize(const Input& input);
    static platform::FontWeight weight(std::string_view faceName);
    static double widthAgreement(const platform::Font& font, const Input& input);
    static double relativeWidthError(const platform::Font& font, std::string_view sample, double targetWidth);
    // The sample's width as a toolkit lays it out with hinted metrics (the
    // desktop's default): each glyph's advance rounded to a whole pixel.
    static double wholePixelWidth(std::string_view sample, const platform::Font& font);
    static Resolution caretDerivedFont(const Input& input);
    static Resolution sizeMatchedFont(const Input& input, double pointSize);
    static Resolution systemFallback(const Input& input, double pointSize);
    static Resolution checkedHostFont(const platform::Font& font, Provenance provenance, const Input& input);
};

}  // namespace dravel
