#pragma once

#include <string_view>

namespace dravel {

// The rule every path that writes, moves or deletes a model file applies to
// a file name from any producer (catalogue, model hub, panel, caller): one
// path component, not "." or "..", no "/" or "\\", not hidden (no leading
// "."), at most 255 bytes, and nothing that would hide or reorder what the
// name shows (see `hasHiddenCharacter`).
struct ModelFileName {
    static bool isValid(std::string_view name);
    // Whether the text holds a control character (C0 or C1, NUL and DEL
    // among them), a format character (the bidirectional controls that can
    // make a name read backwards, invisible joiners and marks), a line or
    // paragraph separator, or bytes that are not UTF-8.
    static bool hasHiddenCharacter(std::string_view text);
};

}  // namespace dravel
