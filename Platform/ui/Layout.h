#pragma once

#include "Platform/ui/Node.h"

#include <optional>
#include <vector>

namespace dravel::platform::ui {

class UIRuntime;
class TextMeasurer;

// A size offered to a view: a missing dimension asks for the ideal size,
// infinity for the largest.
struct Proposal {
    std::optional<double> width, height;
};

// The layout pass: asks each node for its size under a proposal (stacks share
// their room by flexibility and priority, frames and padding wrap their
// content, text is measured by the text measurer) and places the nodes.
// Frames are in the window's content coordinates, y down.
class LayoutEngine {
public:
    explicit LayoutEngine(UIRuntime& runtime);

    // Lays `root` out in the given room and returns the size used.
    Size layoutRoot(Node& root, std::optional<double> width, std::optional<double> height);
    Size sizeThatFits(Node& n, Proposal p);
    void place(Node& n, Rect r);

    // Metrics shared with drawing.
    static double rowHeight() { return 24; }
    static constexpr double formRowPaddingH = 10;
    static constexpr double formRowMinHeight = 28;
    static constexpr double formSectionGap = 16;
    static constexpr double formInset = 20;
    static Size switchSize(ControlSize size);
    static double controlHeight(ControlSize size);
    // Between a bezelled button's edges and its label.
    static double buttonPadding(ControlSize size);

private:
    Size measureLayer(Node& n, Proposal p, std::size_t layer);
    void placeLayer(Node& n, Rect r, std::size_t layer);
    Size measureContent(Node& n, Proposal p);
    void placeContent(Node& n, Rect r);

    void collectMembers(Node& n, std::vector<Node*>& out, int axisHint);
    Size measureStack(Node& n, Proposal p, bool horizontal);
    void placeStack(Node& n, Rect r, bool horizontal);
    void allocate(const std::vector<Node*>& members, double along, std::optional<double> cross, bool horizontal,
                  double spacing, std::vector<Size>& sizes);
    Size measureZStack(Node& n, Proposal p);
    void placeZStack(Node& n, Rect r);
    Size measureText(Node& n, Proposal p, bool finalPass);
    Size labelledControl(Node& n, Proposal p, Size control);
    double baselineOf(Node& n, Size size);
    Size measureForm(Node& n, Proposal p, bool place, Rect r);
    Size measureFlow(Node& n, Proposal p, bool place, Rect r);
    Size measureGrid(Node& n, Proposal p, bool place, Rect r);
    Size measureList(Node& n, Proposal p, bool place, Rect r);
    void unionGroupFrames(Node& n);

    UIRuntime& runtime_;
    TextMeasurer& text_;
};

}  // namespace dravel::platform::ui
