#include "Platform/sim/TextLayout.h"

#include "Platform/sim/SimDesktop.h"

#include <cmath>

namespace dravel::sim {

bool isLayoutLineBreak(char16_t u) {
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

std::vector<TextLayout::Line> FixedAdvanceTextLayout::lines(const std::u16string& text, double width,
                                                            const SimFont& font) const {
    std::vector<Line> out;
    const double unit = unitAdvance(font.pointSize);
    const long perLine = (width > 0 && unit > 0) ? std::max<long>(1, static_cast<long>(width / unit)) : 0;
    const long n = static_cast<long>(text.size());
    long start = 0;
    long i = 0;
    while (i < n) {
        const char16_t u = text[static_cast<std::size_t>(i)];
        if (isLayoutLineBreak(u)) {
            // CR LF is one break.
            long end = i + 1;
            if (u == 0x0D && end < n && text[static_cast<std::size_t>(end)] == 0x0A) ++end;
            out.push_back({start, end - start, true});
            start = end;
            i = end;
            continue;
        }
        if (perLine > 0 && i - start >= perLine) {
            out.push_back({start, i - start, false});
            start = i;
        }
        ++i;
    }
    if (start < n || out.empty() || out.back().endsWithBreak) out.push_back({start, n - start, false});
    return out;
}

double FixedAdvanceTextLayout::advance(const std::u16string& text, long from, long to, const SimFont& font) const {
    double w = 0;
    for (long i = from; i < to && i < static_cast<long>(text.size()); ++i) {
        if (!isLayoutLineBreak(text[static_cast<std::size_t>(i)])) w += unitAdvance(font.pointSize);
    }
    return w;
}

double FixedAdvanceTextLayout::lineHeight(const SimFont& font) const { return std::ceil(font.pointSize * 1.25); }

}  // namespace dravel::sim
