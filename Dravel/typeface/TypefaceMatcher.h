#pragma once

// Finds, from pixels alone, the typeface and size in which a host drew the
// text left of its caret: renders the host's line text in each candidate
// face at candidate sizes, compares every rendering's ink with the strip's
// column by column, ranks the candidates, decides whether the best one is a
// trustworthy match and refines the match's size from the spacing of the
// glyphs. Pure functions; every one may run on any thread (the calibrator
// runs them on a background executor).

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Dravel/typeface/RGBABitmap.h"
#include "Platform/fonts/Font.h"

namespace dravel {

struct TypefaceMatcher {
    struct Input {
        RGBABitmap strip;
        double scale = 1;
        double caretColumn = 0;
        double baselineRow = 0;
        std::string text;
        double pointSize = 0;
        std::optional<int> bodyRows;
        bool sizeIsReported = false;
        std::optional<double> lineInkWidth;
        bool sizeIsMeasured = false;
        std::set<std::string> hostFontNames;
        std::vector<platform::Font> candidates;
    };

    struct Score {
        std::string fontName;
        std::string familyName;
        double pointSize = 0;
        double score = -1;
        friend bool operator==(const Score&, const Score&) = default;
    };

    struct Match {
        std::string fontName;
        std::string familyName;
        double pointSize = 0;
        double score = 0;
        double runnerUpScore = -1;
        double systemScore = -1;
        double advanceScale = 1.0;
        friend bool operator==(const Match&, const Match&) = default;
    };

    struct Ranked {
        platform::Font font;
        double pointSize = 0;
        double score = -1;
    };

    struct Scoring {
        std::vector<std::string> variants;
        std::vector<double> host;
        const Input* input = nullptr;
    };

    static const std::vector<std::string>& candidateFamilies();
    static const std::string& systemFamilyName();
    static const std::vector<double>& sizeLadderMeasured();
    static const std::vector<double>& sizeLadderReported();
    static const std::vector<double>& sizeLadderWide();
    static const std::vector<std::pair<double, double>>& refinementSteps();
    static const std::vector<std::set<std::string>>& interchangeableFamilies();
    static const std::vector<double>& advanceScales();

    static std::vector<platform::Font> candidateFonts(double pointSize);
    static platform::Font font(const platform::Font& font, double size);

    // Comparison engine.
    static std::vector<double> hostColumnProfile(int width, int height, const std::vector<std::uint8_t>& bytes);
    static std::vector<double> renderedColumnProfile(int width, int height, const std::vector<std::uint8_t>& bytes);
    static int backgroundLuma(int width, int height, const std::vector<std::uint8_t>& bytes);
    static int trailingSolidColumns(int width, int height, const std::vector<std::uint8_t>& bytes);
    static int renderedBodyRows(int width, int height, const std::vector<std::uint8_t>& bytes, int columnStart,
                                int columnEnd);
    static std::string lineTail(std::string_view text);
    static std::vector<std::string> textVariants(std::string_view tail);
    static std::string trimmed(const std::string& text, const platform::Font& font, std::optional<double> inkWidth);
    static std::optional<RGBABitmap> render(const std::string& text, const platform::Font& font, const Input& input);
    static double score(const std::vector<double>& host, const RGBABitmap& rendered, const Input& input, int slack);

    // Ranking, match and advance fit.
    static std::vector<double> sizeCandidates(const Input& input);
    static std::vector<Ranked> coarseRanking(const std::vector<platform::Font>& candidates,
                                             const std::vector<double>& sizes, const Scoring& scoring);
    static Ranked refine(const Ranked& entry, const std::vector<double>& multipliers, const Scoring& scoring, int slack,
                         double pointSize);
    static std::vector<Score> ranking(const Input& input);
    static std::optional<Match> match(const std::vector<Score>& ranking, const std::set<std::string>& hostFontNames);
    static Match refineAdvance(const Match& match, const Input& input);
    static std::optional<double> advanceScale(const platform::Font& font, const Input& input);

private:
    static double scoreVariants(const platform::Font& font, const Scoring& scoring, int slack);
};

}  // namespace dravel
