#pragma once

// The controls of a window that the keyboard reaches, in reading order: the
// order of the view tree, which lays stacks out top to bottom and leading to
// trailing, with what is drawn over a view (its overlays) after it. A control
// counts while it is enabled and shows: buttons, links, toggles, sliders,
// pickers, menus, text fields, lists that select, and any view that answers
// a tap. Main thread.

#include <cstdint>
#include <vector>

namespace dravel::platform::ui {

class ViewHost;
struct Node;

namespace FocusOrder {

// Whether a press or a key on `n` is the business of `n` itself: a button,
// link, toggle, slider, picker, menu or text field, or a view answering taps.
bool reactsToInput(const Node& n);
bool isTextField(const Node& n);
// A menu, or a picker that shows its options in a pop-up list.
bool popsUpChoices(const Node& n);
// Whether `n` is a control that takes the focus (its ancestors aside).
bool isFocusable(const Node& n);
// The focusable controls of `host`'s tree in reading order.
std::vector<std::uint64_t> controls(const ViewHost& host);
// What tells one control from another that a later evaluation may put at
// the same identity: its kind, and its accessibility identifier or else its
// title.
std::uint64_t fingerprint(const Node& n);

}  // namespace FocusOrder
}  // namespace dravel::platform::ui
