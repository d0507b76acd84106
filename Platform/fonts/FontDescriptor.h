#pragma once

// What identifies one face: its names, where it lives and its traits. The
// catalog lists installed faces and the faces of a font file as
// descriptors, and makes fonts from them at a size.

#include <string>

#include "Platform/fonts/FontTypes.h"

namespace dravel::platform {

struct FontDescriptor {
    std::string postScriptName;
    std::string familyName;   // the typographic family ("DejaVu Sans", not "DejaVu Sans Condensed")
    std::string styleName;    // "Regular", "Bold Italic", ...
    std::string displayName;  // the full name ("Liberation Sans Bold")
    std::string path;         // the font file
    int index = 0;            // the face's index in a collection file
    FontTraits traits;
    friend bool operator==(const FontDescriptor&, const FontDescriptor&) = default;
};

}  // namespace dravel::platform
