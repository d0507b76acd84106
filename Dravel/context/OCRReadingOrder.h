#pragma once

// Recognised lines in reading order: top to bottom by rows, left to right
// within a row. A row gathers the lines whose bottom edges lie within 0.02
// (of the image height) below the bottom edge of the row's highest line.
//
// Comparing two lines directly ("the higher one first unless their bottom
// edges are within 0.02, then the left one first") is not transitive, so it
// cannot drive a sort; rows are formed first and the lines are then sorted
// by row and left edge, a strict weak ordering. Lines without a usable box
// follow all others in their input order.

#include "Dravel/context/OCRLine.h"

#include <vector>

namespace dravel {

class OCRReadingOrder {
public:
    OCRReadingOrder() = delete;

    static constexpr double kRowTolerance = 0.02;

    static std::vector<OCRLine> sorted(std::vector<OCRLine> lines);
};

}  // namespace dravel
