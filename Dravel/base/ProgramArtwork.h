#pragma once

// The program's own artwork among its resources (Resources/<name>.svg),
// named once for every view that shows it.
namespace dravel::artwork {

// The status icon: the cat whose eyes are carets. It carries its own
// contrast, so it reads on dark and light backgrounds alike.
inline constexpr const char* statusIcon = "MenuBarCatIcon";

}  // namespace dravel::artwork
