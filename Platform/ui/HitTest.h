#pragma once

// Which views of a window lie under a point, as a person sees them: what is
// drawn on top first (overlays, then later children), each view where its
// offset, scale and rotation put it and only within its clip, nothing that
// is hidden, fully transparent or a closed menu's content. A shape that is
// only outlined takes the pointer on its outline, not inside it (a border
// drawn over a card leaves the card's controls reachable), and a switch or
// check box only on the part that is drawn as one, not on the empty room of
// its row. Main thread.

#include "Platform/foundation/Geometry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace dravel::platform::ui {

class TextMeasurer;
class ViewHost;
struct Node;

namespace HitTest {

// The identities of the views under `point` (window content coordinates,
// y down), innermost first; empty where nothing takes the pointer.
std::vector<std::uint64_t> nodesAt(const ViewHost& host, Point point);

// `point` in the coordinates `node` is laid out in, given a point in those
// of its parent: undoes the node's offset, scale and rotation. None when
// the node's clip or opacity keeps the pointer from it.
std::optional<Point> intoNode(const Node& node, Point point);

}  // namespace HitTest
}  // namespace dravel::platform::ui
