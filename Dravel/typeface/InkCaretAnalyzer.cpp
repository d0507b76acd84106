#include "Dravel/typeface/InkCaretAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace dravel {

namespace {

bool validInput(int width, int height, std::span<const std::uint8_t> bitmap) {
    return width > 0 && height > 0 &&
           bitmap.size() >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

struct Run {
    int start = -1;
    int end = -1;
    bool exists() const { return start >= 0; }
    int length() const { return exists() ? end - start + 1 : 0; }
};

std::vector<Run> longestColumnRuns(const std::vector<std::uint8_t>& mask, int width, int height) {
    std::vector<Run> runs(static_cast<std::size_t>(width));
    for (int c = 0; c < width; ++c) {
        Run best;
        int start = -1;
        for (int r = 0; r <= height; ++r) {
            const bool ink = r < height && mask[static_cast<std::size_t>(r) * width + c];
            if (ink) {
                if (start < 0) start = r;
            } else if (start >= 0) {
                const Run run{start, r - 1};
                if (run.length() > best.length()) best = run;  // the upper run wins a tie
                start = -1;
            }
        }
        runs[static_cast<std::size_t>(c)] = best;
    }
    return runs;
}

int sharedRows(const Run& run, int a, int b) {
    if (!run.exists()) return 0;
    return std::max(0, std::min(run.end, b) - std::max(run.start, a) + 1);
}

bool overlapsBar(const std::vector<Run>& runs, int column, int a, int b) {
    if (column < 0 || column >= static_cast<int>(runs.size())) return false;
    const Run& run = runs[static_cast<std::size_t>(column)];
    return run.exists() && sharedRows(run, a, b) >= 0.8 * (b - a + 1);
}

double columnInkDensity(int column, int top, int bottom, const std::vector<std::uint8_t>& mask, int width) {
    if (column < 0 || column >= width || bottom < top) return 0;
    int ink = 0;
    for (int r = top; r <= bottom; ++r) ink += mask[static_cast<std::size_t>(r) * width + column] ? 1 : 0;
    return static_cast<double>(ink) / (bottom - top + 1);
}

}  // namespace

InkCaretAnalyzer::InkMask InkCaretAnalyzer::inkMask(int width, int height, std::span<const std::uint8_t> bitmap) {
    InkMask out;
    if (!validInput(width, height, bitmap)) return out;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<float> luma(count);
    std::vector<float> saturation(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double r = bitmap[i * 4] / 255.0;
        const double g = bitmap[i * 4 + 1] / 255.0;
        const double b = bitmap[i * 4 + 2] / 255.0;
        luma[i] = static_cast<float>(0.299 * r + 0.587 * g + 0.114 * b);
        const double mx = std::max({r, g, b});
        const double mn = std::min({r, g, b});
        saturation[i] = mx > 0 ? static_cast<float>((mx - mn) / mx) : 0.0f;
    }
    std::vector<float> sorted = luma;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count / 2), sorted.end());
    const double background = sorted[count / 2];
    out.ink.assign(count, 0);
    out.rowInk.assign(static_cast<std::size_t>(height), 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (std::abs(luma[i] - background) > 0.22 && saturation[i] < 0.35) {
            out.ink[i] = 1;
            ++out.rowInk[i / static_cast<std::size_t>(width)];
        }
    }
    return out;
}

std::vector<int> InkCaretAnalyzer::rowInkCounts(int width, int height, std::span<const std::uint8_t> bitmap) {
    return inkMask(width, height, bitmap).rowInk;
}

std::optional<InkCaretAnalyzer::TextBand> InkCaretAnalyzer::textBand(int width, int height,
                                                                      std::span<const std::uint8_t> bitmap) {
    if (width < 1 || height < 1 || !validInput(width, height, bitmap)) return std::nullopt;
    const std::vector<int> rows = rowInkCounts(width, height, bitmap);
    long total = 0;
    int peak = 0;
    for (int c : rows) {
        total += c;
        peak = std::max(peak, c);
    }
    if (total < 40 || peak < 1) return std::nullopt;
    const double strong = 0.35 * peak;
    int first = -1;
    for (int r = 0; r < height; ++r) {
        if (rows[static_cast<std::size_t>(r)] >= strong) {
            first = r;
            break;
        }
    }
    if (first < 0) return std::nullopt;
    int last = first;
    for (int r = first + 1; r < height; ++r) {
        if (rows[static_cast<std::size_t>(r)] >= strong) {
            last = r;
        } else if (r - last >= 3) {
            break;
        }
    }
    if (last - first + 1 < 3) return std::nullopt;
    return TextBand{last + 1, first, static_cast<int>(total)};
}

std::optional<InkCaretAnalyzer::CaretBar> InkCaretAnalyzer::stripCaretBar(const std::vector<std::uint8_t>& mask,
                                                                           int width, int height) {
    const std::vector<Run> runs = longestColumnRuns(mask, width, height);
    int peak = -1;
    for (int c = 0; c < width; ++c) {
        if (runs[static_cast<std::size_t>(c)].length() > (peak < 0 ? 0 : runs[static_cast<std::size_t>(peak)].length())) {
            peak = c;
        }
    }
    if (peak < 0) return std::nullopt;
    const int a = runs[static_cast<std::size_t>(peak)].start;
    const int b = runs[static_cast<std::size_t>(peak)].end;
    const int c = b - a + 1;
    if (c < 6) return std::nullopt;
    int left = peak;
    for (int step = 1; step <= 3; ++step) {
        if (peak - step < 0 || !overlapsBar(runs, peak - step, a, b)) break;
        left = peak - step;
    }
    int right = peak;
    while (right - left + 1 <= 3 && right + 1 < width && overlapsBar(runs, right + 1, a, b)) ++right;
    // A wide stroke is not a caret.
    if (overlapsBar(runs, left - 1, a, b) || overlapsBar(runs, right + 1, a, b)) return std::nullopt;
    int top = a;
    int bottom = b;
    for (int col = left; col <= right; ++col) {
        const Run& run = runs[static_cast<std::size_t>(col)];
        if (!run.exists()) continue;
        top = std::min(top, run.start);
        bottom = std::max(bottom, run.end);
    }
    if (columnInkDensity(left - 1, top, bottom, mask, width) > 0.5 ||
        columnInkDensity(right + 1, top, bottom, mask, width) > 0.5) {
        return std::nullopt;
    }
    int tallest = 0;
    for (int col = 0; col < width; ++col) {
        if (col >= left - 1 && col <= right + 1) continue;
        tallest = std::max(tallest, runs[static_cast<std::size_t>(col)].length());
    }
    if (tallest < 6 || c < 1.3 * tallest) return std::nullopt;
    return CaretBar{{left, right}, top, bottom};
}

std::vector<std::pair<int, int>> InkCaretAnalyzer::rowBands(const std::vector<int>& rowInk) {
    std::vector<std::pair<int, int>> bands;
    int start = -1;
    int lastInk = -1;
    const int n = static_cast<int>(rowInk.size());
    for (int r = 0; r < n; ++r) {
        if (rowInk[static_cast<std::size_t>(r)] > 0) {
            if (start < 0) start = r;
            lastInk = r;
        } else if (start >= 0 && r - lastInk >= 4) {
            bands.emplace_back(start, lastInk);
            start = -1;
        }
    }
    if (start >= 0) bands.emplace_back(start, lastInk);
    return bands;
}

std::vector<std::pair<int, int>> InkCaretAnalyzer::mergingCaretRows(std::pair<int, int> caretRows,
                                                                    std::vector<std::pair<int, int>> bands) {
    const auto [t, b] = caretRows;
    int chosen = -1;
    int best = 0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const int shared = std::max(0, std::min(bands[i].second, b) - std::max(bands[i].first, t) + 1);
        if (shared > best) {
            best = shared;
            chosen = static_cast<int>(i);
        }
    }
    if (chosen >= 0) {
        auto& band = bands[static_cast<std::size_t>(chosen)];
        const int previousBottom = chosen > 0 ? bands[static_cast<std::size_t>(chosen - 1)].second + 1 : 0;
        const int nextTop = static_cast<std::size_t>(chosen) + 1 < bands.size()
                                ? bands[static_cast<std::size_t>(chosen + 1)].first - 1
                                : b;
        band.first = std::min(band.first, std::max(t, previousBottom));
        band.second = std::max(band.second, std::min(b, nextTop));
        return bands;
    }
    int above = 0;
    int below = b;
    for (const auto& band : bands) {
        if (band.second < t) above = std::max(above, band.second + 1);
        if (band.first > b) below = std::min(below, band.first - 1);
    }
    const int top = std::max(t, above);
    const int bottom = std::min(b, below);
    if (bottom >= top) {
        bands.emplace_back(top, bottom);
        std::sort(bands.begin(), bands.end());
    }
    return bands;
}

std::optional<InkCaretAnalyzer::Line> InkCaretAnalyzer::analyzeLine(int top, int bottom,
                                                                    const std::vector<std::uint8_t>& mask, int width) {
    const int h = bottom - top + 1;
    if (h < 6) return std::nullopt;
    std::vector<int> counts(static_cast<std::size_t>(h), 0);
    int inkLeft = width;
    int inkRight = -1;
    for (int r = top; r <= bottom; ++r) {
        const std::uint8_t* row = mask.data() + static_cast<std::size_t>(r) * width;
        for (int c = 0; c < width; ++c) {
            if (!row[c]) continue;
            ++counts[static_cast<std::size_t>(r - top)];
            inkLeft = std::min(inkLeft, c);
            inkRight = std::max(inkRight, c);
        }
    }
    if (inkRight < 0) return std::nullopt;
    // Body rows: the longest dense run, unless it is a short run below the first.
    const int fullest = *std::max_element(counts.begin(), counts.end());
    const double threshold = 0.35 * fullest;
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int i = 0; i <= h; ++i) {
        const bool dense = i < h && counts[static_cast<std::size_t>(i)] >= threshold && fullest > 0;
        if (dense && start < 0) start = i;
        if (!dense && start >= 0) {
            runs.emplace_back(start, i - 1);
            start = -1;
        }
    }
    int baseline = bottom + 1;
    if (!runs.empty()) {
        std::size_t longest = 0;
        for (std::size_t i = 1; i < runs.size(); ++i) {
            if (runs[i].second - runs[i].first > runs[longest].second - runs[longest].first) longest = i;
        }
        const auto& lr = runs[longest];
        const auto& body = (longest != 0 && lr.second - lr.first + 1 >= 0.3 * h) ? lr : runs.front();
        baseline = top + body.second + 1;
    }
    Line line{top, bottom, inkLeft, inkRight, baseline, std::nullopt, std::nullopt};

    // Caret bar at the line's right end and the glyph edge left of it.
    const int q = static_cast<int>(std::ceil(0.9 * h));
    const int t = h < 20 ? 2 : h / 10;
    auto isCaretColumn = [&](int c) {
        if (c < 0 || c >= width) return false;
        int ink = 0;
        int lowest = -1;
        for (int r = top; r <= bottom; ++r) {
            if (mask[static_cast<std::size_t>(r) * width + c]) {
                ++ink;
                lowest = r;
            }
        }
        return ink >= q && lowest >= baseline + t;
    };
    if (isCaretColumn(inkRight)) {
        int left = inkRight;
        while (inkRight - left + 1 < 4 && left - 1 >= inkLeft && isCaretColumn(left - 1)) --left;
        bool bar = true;
        if (inkRight - left + 1 == 4 && isCaretColumn(left - 1)) bar = false;
        if (bar) {
            std::optional<int> glyph;
            for (int c = left - 1; c >= inkLeft && !glyph; --c) {
                for (int r = top; r <= bottom; ++r) {
                    if (mask[static_cast<std::size_t>(r) * width + c]) {
                        glyph = c;
                        break;
                    }
                }
            }
            if (glyph) {
                line.caretBarColumns = ColumnRange{left, inkRight};
                line.glyphRightColumn = glyph;
            }
        }
    }
    return line;
}

std::optional<double> InkCaretAnalyzer::pitchRows(const std::vector<Line>& lines) {
    std::vector<double> distances;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        const double d = lines[k + 1].baselineRow - lines[k].baselineRow;
        const int taller = std::max(lines[k].bottomRow - lines[k].topRow + 1, lines[k + 1].bottomRow - lines[k + 1].topRow + 1);
        if (d >= 0.8 * taller) distances.push_back(d);
    }
    if (distances.empty()) return std::nullopt;
    std::sort(distances.begin(), distances.end());
    return distances[distances.size() / 2];
}

std::optional<InkCaretAnalyzer::Measurement> InkCaretAnalyzer::measure(int width, int height,
                                                                       std::span<const std::uint8_t> bitmap) {
    if (!validInput(width, height, bitmap)) return std::nullopt;
    InkMask mask = inkMask(width, height, bitmap);
    const auto bar = stripCaretBar(mask.ink, width, height);
    if (bar) {
        for (int r = bar->topRow; r <= bar->bottomRow; ++r) {
            for (int c = bar->columns.lower; c <= bar->columns.upper; ++c) {
                if (mask.ink[static_cast<std::size_t>(r) * width + c]) --mask.rowInk[static_cast<std::size_t>(r)];
            }
        }
    }
    auto bands = rowBands(mask.rowInk);
    if (bar) bands = mergingCaretRows({bar->topRow, bar->bottomRow}, std::move(bands));
    Measurement m;
    for (const auto& [top, bottom] : bands) {
        if (auto line = analyzeLine(top, bottom, mask.ink, width)) m.lines.push_back(*line);
    }
    if (m.lines.empty()) return std::nullopt;
    m.pitchRows = pitchRows(m.lines);
    return m;
}

}  // namespace dravel
