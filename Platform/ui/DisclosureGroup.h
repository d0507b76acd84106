#pragma once

#include "Platform/ui/Node.h"

#include <string>

namespace dravel::platform::ui {

// A titled section whose `content` shows below the title while `isExpanded`
// is true; clicking the title (a chevron and the text) opens and closes it.
Node DisclosureGroup(std::string title, Binding<bool> isExpanded, Node content);

}  // namespace dravel::platform::ui
