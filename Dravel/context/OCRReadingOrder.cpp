#include "Dravel/context/OCRReadingOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravel {

namespace {

struct Placed {
    std::size_t index = 0;
    bool hasBox = false;
    double bottom = 0;  // minY; larger is higher
    double left = 0;    // minX
    std::size_t row = std::numeric_limits<std::size_t>::max();
};

bool usable(const std::optional<platform::Rect>& box) {
    return box && std::isfinite(box->minY()) && std::isfinite(box->minX());
}

}  // namespace

std::vector<OCRLine> OCRReadingOrder::sorted(std::vector<OCRLine> lines) {
    std::vector<Placed> placed(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        placed[i].index = i;
        if (usable(lines[i].boundingBox)) {
            placed[i].hasBox = true;
            placed[i].bottom = lines[i].boundingBox->minY();
            placed[i].left = lines[i].boundingBox->minX();
        }
    }

    // Rows: walk the boxed lines from the highest bottom edge down; a line
    // more than the tolerance below the row's first line opens a new row.
    std::vector<Placed*> byHeight;
    for (Placed& p : placed)
        if (p.hasBox) byHeight.push_back(&p);
    std::stable_sort(byHeight.begin(), byHeight.end(),
                     [](const Placed* a, const Placed* b) { return a->bottom > b->bottom; });
    std::size_t row = 0;
    double rowTop = 0;
    for (std::size_t i = 0; i < byHeight.size(); ++i) {
        if (i == 0) {
            rowTop = byHeight[i]->bottom;
        } else if (rowTop - byHeight[i]->bottom > kRowTolerance) {
            ++row;
            rowTop = byHeight[i]->bottom;
        }
        byHeight[i]->row = row;
    }

    // Lines without a box keep the largest row number and a left edge of 0,
    // so they follow every boxed line in input order.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        if (a.row != b.row) return a.row < b.row;
        return a.left < b.left;
    });
    std::vector<OCRLine> out;
    out.reserve(lines.size());
    for (const Placed& p : placed) out.push_back(std::move(lines[p.index]));
    return out;
}

}  // namespace dravel
