#include "Dravel/typeface/TypefaceMatcher.h"

#include <algorithm>
#include <cmath>

#include "Dravel/base/TextHelpers.h"
#include "Dravel/typeface/GhostFontResolver.h"
#include "Platform/fonts/Canvas.h"
#include "Platform/fonts/FontCatalog.h"
#include "Platform/fonts/TextLine.h"
#include "Platform/foundation/Text.h"

namespace dravel {

using platform::Font;
namespace text = platform::text;

namespace {

double roundHalfAway(double v) { return std::round(v); }

std::vector<std::string_view> splitAtSpaces(std::string_view s) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ' ') {
            pieces.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

std::string joined(const std::vector<std::string_view>& pieces, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < pieces.size(); ++i) {
        if (i > from) out += ' ';
        out += pieces[i];
    }
    return out;
}

// Pearson correlation; nothing when either series has no variance.
template <class GetA, class GetB>
std::optional<double> pearson(std::size_t n, GetA a, GetB b) {
    if (n == 0) return std::nullopt;
    double ma = 0;
    double mb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ma += a(i);
        mb += b(i);
    }
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double sab = 0;
    double saa = 0;
    double sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double da = a(i) - ma;
        const double db = b(i) - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    if (saa <= 0 || sbb <= 0) return std::nullopt;
    return sab / std::sqrt(saa * sbb);
}

double interpolated(const std::vector<double>& profile, double x) {
    const double last = static_cast<double>(profile.size()) - 1;
    if (profile.empty() || !(x >= 0) || x > last) return 0;
    const auto i0 = static_cast<std::size_t>(std::floor(x));
    const double f = x - static_cast<double>(i0);
    if (i0 + 1 >= profile.size()) return profile[i0];
    return profile[i0] * (1 - f) + profile[i0 + 1] * f;
}

int firstInkColumn(const std::vector<double>& rendered) {
    for (std::size_t i = 0; i < rendered.size(); ++i) {
        if (rendered[i] > 0.5) return static_cast<int>(i);
    }
    return 0;
}

void sortByScore(std::vector<TypefaceMatcher::Ranked>& ranking) {
    std::stable_sort(ranking.begin(), ranking.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });
}

}  // namespace

// ---- tables

const std::vector<std::string>& TypefaceMatcher::candidateFamilies() {
    static const std::vector<std::string> v{"Helvetica",   "Arial",   "Helvetica Neue", "Georgia",
                                            "Times New Roman", "Verdana", "Menlo",      "Courier New",
                                            "Trebuchet MS", "Avenir Next", "SF Mono"};
    return v;
}

const std::string& TypefaceMatcher::systemFamilyName() {
    static const std::string name = [] {
        auto f = platform::FontCatalog::shared().systemFont(12);
        return f && !f->familyName().empty() ? f->familyName() : std::string(".AppleSystemUIFont");
    }();
    return name;
}

const std::vector<double>& TypefaceMatcher::sizeLadderMeasured() {
    static const std::vector<double> v{0.97, 0.985, 1.0, 1.015, 1.03};
    return v;
}
const std::vector<double>& TypefaceMatcher::sizeLadderReported() {
    static const std::vector<double> v{0.94, 0.97, 1.0, 1.03, 1.06};
    return v;
}
const std::vector<double>& TypefaceMatcher::sizeLadderWide() {
    static const std::vector<double> v{0.7, 0.75, 0.8, 0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.16, 1.22, 1.28, 1.35, 1.42};
    return v;
}
const std::vector<std::pair<double, double>>& TypefaceMatcher::refinementSteps() {
    static const std::vector<std::pair<double, double>> v{
        {0.975, 1.025}, {0.9875, 1.0125}, {0.994, 1.006}, {0.997, 1.003}};
    return v;
}
const std::vector<std::set<std::string>>& TypefaceMatcher::interchangeableFamilies() {
    static const std::vector<std::set<std::string>> v{{"Helvetica", "Arial", "Helvetica Neue"},
                                                      {"Times New Roman", "Times"}};
    return v;
}
const std::vector<double>& TypefaceMatcher::advanceScales() {
    static const std::vector<double> v = [] {
        std::vector<double> out;
        for (int i = 0; i <= 60; ++i) out.push_back(0.985 + i * 0.0005);
        return out;
    }();
    return v;
}

// ---- fonts

std::vector<Font> TypefaceMatcher::candidateFonts(double pointSize) {
    std::vector<Font> out;
    if (auto system = platform::FontCatalog::shared().systemFont(pointSize)) out.push_back(*system);
    for (const auto& family : candidateFamilies()) {
        if (auto f = GhostFontResolver::font(family, pointSize)) out.push_back(*f);
    }
    return out;
}

Font TypefaceMatcher::font(const Font& f, double size) {
    if (f.familyName() == systemFamilyName()) {
        if (auto s = platform::FontCatalog::shared().systemFont(size)) return *s;
    }
    if (auto resized = f.withSize(size)) return *resized;
    return f;
}

// ---- profiles

int TypefaceMatcher::backgroundLuma(int width, int height, const std::vector<std::uint8_t>& bytes) {
    const long count = static_cast<long>(width) * height;
    if (count <= 0 || bytes.size() < static_cast<std::size_t>(count) * 4) return 0;
    long histogram[256] = {};
    for (long i = 0; i < count; ++i) {
        const int luma = 299 * bytes[i * 4] + 587 * bytes[i * 4 + 1] + 114 * bytes[i * 4 + 2];
        ++histogram[std::min(255, luma / 1000)];
    }
    long running = 0;
    for (int bin = 0; bin < 256; ++bin) {
        running += histogram[bin];
        if (running * 2 >= count) return bin * 1000;
    }
    return 255000;
}

std::vector<double> TypefaceMatcher::hostColumnProfile(int width, int height, const std::vector<std::uint8_t>& bytes) {
    if (width <= 0 || height <= 0 || bytes.size() < static_cast<std::size_t>(width) * height * 4) return {};
    const int background = backgroundLuma(width, height, bytes);
    std::vector<double> profile(static_cast<std::size_t>(width), 0.0);
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* row = bytes.data() + static_cast<std::size_t>(r) * width * 4;
        for (int c = 0; c < width; ++c) {
            const int R = row[c * 4];
            const int G = row[c * 4 + 1];
            const int B = row[c * 4 + 2];
            const int mx = std::max({R, G, B});
            const int mn = std::min({R, G, B});
            if (mx > 0 && (mx - mn) * 100 / mx > 34) continue;
            const int luma = 299 * R + 587 * G + 114 * B;
            profile[static_cast<std::size_t>(c)] += std::abs(luma - background) / 1000.0;
        }
    }
    return profile;
}

std::vector<double> TypefaceMatcher::renderedColumnProfile(int width, int height,
                                                           const std::vector<std::uint8_t>& bytes) {
    if (width <= 0 || height <= 0 || bytes.size() < static_cast<std::size_t>(width) * height * 4) return {};
    std::vector<double> profile(static_cast<std::size_t>(width), 0.0);
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* row = bytes.data() + static_cast<std::size_t>(r) * width * 4;
        for (int c = 0; c < width; ++c) profile[static_cast<std::size_t>(c)] += (255 - row[c * 4 + 1]) / 255.0;
    }
    return profile;
}

int TypefaceMatcher::trailingSolidColumns(int width, int height, const std::vector<std::uint8_t>& bytes) {
    if (width <= 0 || height <= 0 || bytes.size() < static_cast<std::size_t>(width) * height * 4) return 0;
    const int background = backgroundLuma(width, height, bytes);
    const int needed = static_cast<int>(std::ceil(0.95 * height));
    int solid = 0;
    for (int c = width - 1; c >= 0; --c) {
        int dark = 0;
        for (int r = 0; r < height; ++r) {
            const std::uint8_t* p = bytes.data() + (static_cast<std::size_t>(r) * width + c) * 4;
            const int luma = 299 * p[0] + 587 * p[1] + 114 * p[2];
            if (std::abs(luma - background) > 56000) ++dark;
        }
        if (dark < needed) break;
        ++solid;
    }
    return solid;
}

int TypefaceMatcher::renderedBodyRows(int width, int height, const std::vector<std::uint8_t>& bytes, int columnStart,
                                      int columnEnd) {
    const int c0 = std::clamp(columnStart, 0, std::max(0, width));
    const int c1 = std::clamp(columnEnd, 0, std::max(0, width));
    if (c1 <= c0 || height <= 0 || bytes.size() < static_cast<std::size_t>(width) * height * 4) return 0;
    std::vector<int> counts(static_cast<std::size_t>(height), 0);
    int most = 0;
    for (int r = 0; r < height; ++r) {
        for (int c = c0; c < c1; ++c) {
            if (bytes[(static_cast<std::size_t>(r) * width + c) * 4 + 1] < 199) ++counts[static_cast<std::size_t>(r)];
        }
        most = std::max(most, counts[static_cast<std::size_t>(r)]);
    }
    if (most == 0) return 0;
    const double threshold = 0.35 * most;
    int r = 0;
    while (r < height && counts[static_cast<std::size_t>(r)] < threshold) ++r;
    int length = 0;
    while (r < height && counts[static_cast<std::size_t>(r)] >= threshold) {
        ++length;
        ++r;
    }
    return length;
}

// ---- texts

std::string TypefaceMatcher::lineTail(std::string_view input) {
    std::string_view last = lastLine(input);
    const std::size_t count = text::graphemeCount(last);
    if (count > 48) last = text::suffixGraphemes(last, 48);
    return std::string(last);
}

std::vector<std::string> TypefaceMatcher::textVariants(std::string_view tail) {
    std::vector<std::string> out{std::string(tail)};
    const auto pieces = splitAtSpaces(tail);
    if (pieces.size() >= 3) out.push_back(std::string(pieces[pieces.size() - 2]) + " " + std::string(pieces.back()));
    return out;
}

std::string TypefaceMatcher::trimmed(const std::string& t, const Font& f, std::optional<double> inkWidth) {
    if (!inkWidth || !(*inkWidth > 0)) return t;
    const auto pieces = splitAtSpaces(t);
    if (pieces.size() < 2) return t;
    std::size_t from = 0;
    std::string current = t;
    while (true) {
        if (*inkWidth + 6 >= platform::TextLine::width(current, f)) break;
        if (pieces.size() - from <= 1) break;
        ++from;
        current = joined(pieces, from);
        if (pieces.size() - from <= 1) break;
    }
    return current;
}

// ---- rendering and score

std::optional<RGBABitmap> TypefaceMatcher::render(const std::string& t, const Font& f, const Input& input) {
    if (input.strip.width <= 0 || input.strip.height <= 0 || !(input.scale > 0) || !std::isfinite(input.scale)) {
        return std::nullopt;
    }
    platform::Bitmap bitmap = platform::Bitmap::make(input.strip.width, input.strip.height, input.scale,
                                                     platform::Color::white());
    {
        platform::Canvas canvas(bitmap);
        if (!canvas.isValid()) return std::nullopt;
        const platform::TextLine line(t, f);
        canvas.drawLine(line, platform::Point{input.caretColumn / input.scale - line.width(), input.baselineRow / input.scale},
                        platform::Color::black());
        canvas.finish();
    }
    return RGBABitmap{bitmap.width, bitmap.height, std::move(bitmap.bytes)};
}

double TypefaceMatcher::score(const std::vector<double>& host, const RGBABitmap& rendered, const Input& input, int slack) {
    if (!std::isfinite(input.caretColumn) || !std::isfinite(input.scale)) return -1;
    const std::vector<double> r = renderedColumnProfile(rendered.width, rendered.height, rendered.bytes);
    const long caret = static_cast<long>(std::trunc(input.caretColumn));
    const long end = std::min({static_cast<long>(host.size()), static_cast<long>(r.size()), caret - 2});
    if (end < 9) return -1;
    const long start = std::max(0, firstInkColumn(r) - 2);
    if (static_cast<double>(end - start) < 72 * input.scale) return -1;
    double best = -1;
    bool found = false;
    for (int j = -slack; j <= slack; ++j) {
        const long k0 = std::max(start, static_cast<long>(-j));
        const long k1 = std::min(end, static_cast<long>(host.size()) - j);
        if (k1 <= k0) continue;
        const auto n = static_cast<std::size_t>(k1 - k0);
        auto c = pearson(
            n, [&](std::size_t i) { return r[static_cast<std::size_t>(k0) + i]; },
            [&](std::size_t i) { return host[static_cast<std::size_t>(k0 + j) + i]; });
        if (c && (!found || *c > best)) {
            best = *c;
            found = true;
        }
    }
    if (!found) return -1;
    if (best > 0 && input.bodyRows && *input.bodyRows > 0) {
        const int rows = renderedBodyRows(rendered.width, rendered.height, rendered.bytes, static_cast<int>(start),
                                          static_cast<int>(end));
        const int d = std::abs(*input.bodyRows - rows);
        best *= std::max(0.7, 1 - 0.04 * std::max(0, d - 1));
    }
    return best;
}

// ---- ranking

std::vector<double> TypefaceMatcher::sizeCandidates(const Input& input) {
    std::vector<double> bases;
    if (input.pointSize > 0) bases.push_back(input.pointSize);
    if (!input.sizeIsReported && !input.sizeIsMeasured && input.bodyRows && *input.bodyRows > 0 && input.scale > 0) {
        bases.push_back(*input.bodyRows / input.scale / 0.72);
    }
    const auto& ladder = input.sizeIsMeasured ? sizeLadderMeasured()
                         : input.sizeIsReported ? sizeLadderReported()
                                                : sizeLadderWide();
    std::vector<double> sizes;
    for (double base : bases) {
        for (double m : ladder) {
            const double size = roundHalfAway(base * m * 4) / 4;
            if (!(size >= 6 && size <= 96)) continue;
            if (std::any_of(sizes.begin(), sizes.end(), [&](double s) { return std::abs(s - size) <= 0.2; })) continue;
            sizes.push_back(size);
        }
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

double TypefaceMatcher::scoreVariants(const Font& f, const Scoring& scoring, int slack) {
    double best = -1;
    bool any = false;
    for (const auto& variant : scoring.variants) {
        const std::string t = trimmed(variant, f, scoring.input->lineInkWidth);
        auto rendered = render(t, f, *scoring.input);
        if (!rendered) continue;
        const double s = score(scoring.host, *rendered, *scoring.input, slack);
        if (!any || s > best) {
            best = s;
            any = true;
        }
    }
    return best;
}

std::vector<TypefaceMatcher::Ranked> TypefaceMatcher::coarseRanking(const std::vector<Font>& candidates,
                                                                    const std::vector<double>& sizes,
                                                                    const Scoring& scoring) {
    std::vector<Ranked> out;
    for (const Font& candidate : candidates) {
        std::optional<Ranked> best;
        for (double size : sizes) {
            const Font f = font(candidate, size);
            const double s = scoreVariants(f, scoring, 10);
            if (!best || s > best->score) best = Ranked{f, size, s};
        }
        if (!best || !(best->score > -1)) best = Ranked{candidate, scoring.input->pointSize, -1};
        out.push_back(*best);
    }
    sortByScore(out);
    return out;
}

TypefaceMatcher::Ranked TypefaceMatcher::refine(const Ranked& entry, const std::vector<double>& multipliers,
                                                const Scoring& scoring, int slack, double pointSize) {
    std::optional<Ranked> best;
    for (double m : multipliers) {
        const double size = pointSize * m;
        const Font f = font(entry.font, size);
        const double s = scoreVariants(f, scoring, slack);
        if (!best || s > best->score + 0.01) best = Ranked{f, size, s};
    }
    return best ? *best : entry;
}

std::vector<TypefaceMatcher::Score> TypefaceMatcher::ranking(const Input& input) {
    if (!std::isfinite(input.caretColumn) || !std::isfinite(input.scale) || !(input.scale > 0)) return {};
    const std::string tail = lineTail(input.text);
    if (text::graphemeCount(tail) < 10 || input.candidates.empty()) return {};
    const double caret = std::trunc(input.caretColumn);
    if (std::min<double>(input.strip.width, caret - 2) < 72 * input.scale) return {};
    const std::vector<double> sizes = sizeCandidates(input);
    if (sizes.empty()) return {};

    std::vector<double> host = hostColumnProfile(input.strip.width, input.strip.height, input.strip.bytes);
    const int solid = trailingSolidColumns(input.strip.width, input.strip.height, input.strip.bytes);
    host.resize(host.size() - std::min<std::size_t>(host.size(), static_cast<std::size_t>(solid)));

    const std::vector<std::string> variants = textVariants(tail);
    Scoring scoring{{variants[0]}, std::move(host), &input};
    std::vector<Ranked> ranked = coarseRanking(input.candidates, sizes, scoring);
    if (variants.size() > 1 && (ranked.empty() || ranked.front().score < 0.72)) {
        Scoring second{{variants[1]}, scoring.host, &input};
        std::vector<Ranked> other = coarseRanking(input.candidates, sizes, second);
        const double firstBest = ranked.empty() ? -1 : ranked.front().score;
        const double otherBest = other.empty() ? -1 : other.front().score;
        if (otherBest > firstBest) {
            ranked = std::move(other);
            scoring = std::move(second);
        }
    }
    bool firstStep = true;
    for (const auto& [low, high] : refinementSteps()) {
        for (Ranked& entry : ranked) {
            Ranked refined = refine(entry, {1.0, low, high}, scoring, 3, entry.pointSize);
            if (firstStep || refined.score > entry.score) entry = std::move(refined);
        }
        firstStep = false;
        sortByScore(ranked);
    }
    std::vector<Score> out;
    out.reserve(ranked.size());
    for (const Ranked& r : ranked) {
        const std::string& family = r.font.familyName().empty() ? r.font.fontName() : r.font.familyName();
        out.push_back({r.font.fontName(), family, r.pointSize, r.score});
    }
    return out;
}

std::optional<TypefaceMatcher::Match> TypefaceMatcher::match(const std::vector<Score>& ranking,
                                                             const std::set<std::string>& hostFontNames) {
    if (ranking.empty() || ranking.front().score < 0.88) return std::nullopt;
    const std::string& system = systemFamilyName();
    const Score* systemEntry = nullptr;
    for (const auto& s : ranking) {
        if (s.familyName == system) {
            systemEntry = &s;
            break;
        }
    }
    const double systemScore = systemEntry ? systemEntry->score : -1;
    const Score* chosen = &ranking.front();
    if (chosen->familyName != system && !hostFontNames.contains(chosen->fontName) && systemEntry &&
        systemScore >= chosen->score - 0.03) {
        chosen = systemEntry;
    }
    const Score* runnerUp = nullptr;
    for (const auto& s : ranking) {
        if (s.familyName != chosen->familyName) {
            runnerUp = &s;
            break;
        }
    }
    if (chosen->familyName != system && runnerUp && runnerUp->score > chosen->score - 0.015) {
        const bool interchangeable =
            std::any_of(interchangeableFamilies().begin(), interchangeableFamilies().end(), [&](const auto& group) {
                return group.contains(chosen->familyName) && group.contains(runnerUp->familyName);
            });
        if (!interchangeable) return std::nullopt;
    }
    return Match{chosen->fontName, chosen->familyName,  chosen->pointSize, chosen->score,
                 runnerUp ? runnerUp->score : -1, systemScore, 1.0};
}

TypefaceMatcher::Match TypefaceMatcher::refineAdvance(const Match& m, const Input& input) {
    const auto candidate = std::find_if(input.candidates.begin(), input.candidates.end(),
                                        [&](const Font& f) { return f.fontName() == m.fontName; });
    if (candidate == input.candidates.end()) return m;
    const Font f = font(*candidate, m.pointSize);
    const auto scale = advanceScale(f, input);
    if (!scale) return m;
    Match out = m;
    out.pointSize = std::clamp(m.pointSize * *scale, 6.0, 96.0);
    out.advanceScale = *scale;
    return out;
}

std::optional<double> TypefaceMatcher::advanceScale(const Font& f, const Input& input) {
    if (!std::isfinite(input.caretColumn) || !std::isfinite(input.scale) || !(input.scale > 0)) return std::nullopt;
    const std::string t = trimmed(input.text, f, input.lineInkWidth);
    auto rendered = render(t, f, input);
    if (!rendered) return std::nullopt;
    const std::vector<double> host = hostColumnProfile(input.strip.width, input.strip.height, input.strip.bytes);
    const std::vector<double> r = renderedColumnProfile(rendered->width, rendered->height, rendered->bytes);
    const double caret = std::trunc(input.caretColumn);
    const double end = std::min({static_cast<double>(host.size()), caret - 2, static_cast<double>(r.size())});
    const double start = std::max(0, firstInkColumn(r) - 2);
    if (start >= end || end - start < 120 * input.scale) return std::nullopt;
    std::vector<double> positions;
    for (double p = start; p < end; p += 0.5) positions.push_back(p);
    std::vector<double> hostSamples(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) hostSamples[i] = interpolated(host, positions[i]);
    std::vector<double> samples(positions.size());
    std::optional<double> bestScale;
    double bestCorrelation = 0;
    bool any = false;
    for (double a : advanceScales()) {
        for (int i = -12; i <= 12; ++i) {
            const double shift = i * 0.25;
            for (std::size_t k = 0; k < positions.size(); ++k) {
                samples[k] = interpolated(r, input.caretColumn + (positions[k] - input.caretColumn) / a - shift);
            }
            auto c = pearson(
                positions.size(), [&](std::size_t k) { return hostSamples[k]; },
                [&](std::size_t k) { return samples[k]; });
            if (c && (!any || *c > bestCorrelation)) {
                bestCorrelation = *c;
                bestScale = a;
                any = true;
            }
        }
    }
    if (!any || bestCorrelation < 0.85) return std::nullopt;
    return bestScale;
}

}  // namespace dravel
