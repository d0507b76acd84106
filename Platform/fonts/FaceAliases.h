#pragma once

// The one table of families that this machine stands in for with installed
// faces, and the system faces.
//
// Mapped families. The families that text fields commonly use on the Mac
// and that the typeface matching tries are mapped to installed faces with
// the same metrics where such faces exist:
//
//   Helvetica, Arial          -> Liberation Sans   (metric-compatible with Arial)
//   Times New Roman, Times    -> Liberation Serif  (metric-compatible with Times New Roman)
//   Courier New, Courier      -> Liberation Mono   (metric-compatible with Courier New)
//   Menlo                     -> DejaVu Sans Mono  (Menlo's own ancestor)
//
// A mapped family appears under its own names: the family "Arial" with the
// faces "ArialMT", "Arial-BoldMT", ..., drawn with the Liberation Sans
// outlines. An installed face of the same name (a real Arial) wins over the
// mapping. Every other family, "Helvetica Neue", "Georgia", "Verdana",
// "Trebuchet MS", "Avenir Next", "SF Pro" and "SF Mono" among them, is
// absent unless really installed: a lookup for it finds nothing.
//
// System faces. The system font is the family ".AppleSystemUIFont" with the
// faces ".SFNS-<Weight>" (and ".SFNS-<Weight>Italic"), drawn with DejaVu
// Sans; the monospaced system font is ".AppleSystemUIFontMonospaced" with
// ".SFNSMono-<Weight>", drawn with JetBrains Mono. Both stand-ins are
// deliberately different designs from every mapped family, so a field
// drawn in a mapped family is never mistaken for the system font. The
// weight names are Ultralight, Thin, Light, Regular, Medium, Semibold, Bold,
// Heavy and Black; the face drawn is the backing family's face of the
// nearest weight.

#include <span>
#include <string_view>

#include "Platform/fonts/FontTypes.h"

namespace dravel::platform {

struct AliasFace {
    std::string_view postScriptName;
    std::string_view styleName;
    bool bold = false;
    bool italic = false;
};

struct FaceAlias {
    std::string_view family;
    std::string_view backingFamily;
    AliasFace faces[4];
};

std::span<const FaceAlias> faceAliases();

struct SystemFaceFamily {
    std::string_view family;              // ".AppleSystemUIFont"
    std::string_view postScriptPrefix;    // ".SFNS-"
    std::string_view displayPrefix;       // "System Font "
    bool monospace = false;
    std::span<const std::string_view> backingFamilies;  // first installed one is used
};

const SystemFaceFamily& systemFaceFamily();
const SystemFaceFamily& monospacedSystemFaceFamily();

struct SystemWeightName {
    std::string_view name;
    FontWeight weight;
};
std::span<const SystemWeightName> systemWeightNames();

}  // namespace dravel::platform
