#pragma once

#include <string_view>

namespace dravel {

// The rule every path that writes, moves or deletes a model file applies to
// a file name from any producer (catalogue, model hub, panel, caller): one
// path component, not "." or "..", no "/" or "\\", no NUL or other control
// character, not hidden (no leading "."), at most 255 bytes.
struct ModelFileName {
    static bool isValid(std::string_view name);
};

}  // namespace dravel
