#include "Platform/fonts/FaceAliases.h"

#include <array>

namespace dravel::platform {

namespace {

constexpr FaceAlias kAliases[] = {
    {"Helvetica", "Liberation Sans",
     {{"Helvetica", "Regular", false, false},
      {"Helvetica-Bold", "Bold", true, false},
      {"Helvetica-Oblique", "Oblique", false, true},
      {"Helvetica-BoldOblique", "Bold Oblique", true, true}}},
    {"Arial", "Liberation Sans",
     {{"ArialMT", "Regular", false, false},
      {"Arial-BoldMT", "Bold", true, false},
      {"Arial-ItalicMT", "Italic", false, true},
      {"Arial-BoldItalicMT", "Bold Italic", true, true}}},
    {"Times New Roman", "Liberation Serif",
     {{"TimesNewRomanPSMT", "Regular", false, false},
      {"TimesNewRomanPS-BoldMT", "Bold", true, false},
      {"TimesNewRomanPS-ItalicMT", "Italic", false, true},
      {"TimesNewRomanPS-BoldItalicMT", "Bold Italic", true, true}}},
    {"Times", "Liberation Serif",
     {{"Times-Roman", "Roman", false, false},
      {"Times-Bold", "Bold", true, false},
      {"Times-Italic", "Italic", false, true},
      {"Times-BoldItalic", "Bold Italic", true, true}}},
    {"Courier New", "Liberation Mono",
     {{"CourierNewPSMT", "Regular", false, false},
      {"CourierNewPS-BoldMT", "Bold", true, false},
      {"CourierNewPS-ItalicMT", "Italic", false, true},
      {"CourierNewPS-BoldItalicMT", "Bold Italic", true, true}}},
    {"Courier", "Liberation Mono",
     {{"Courier", "Regular", false, false},
      {"Courier-Bold", "Bold", true, false},
      {"Courier-Oblique", "Oblique", false, true},
      {"Courier-BoldOblique", "Bold Oblique", true, true}}},
    {"Menlo", "DejaVu Sans Mono",
     {{"Menlo-Regular", "Regular", false, false},
      {"Menlo-Bold", "Bold", true, false},
      {"Menlo-Italic", "Italic", false, true},
      {"Menlo-BoldItalic", "Bold Italic", true, true}}},
};

constexpr std::string_view kSystemBacking[] = {"DejaVu Sans", "Liberation Sans"};
constexpr std::string_view kMonospacedBacking[] = {"JetBrains Mono", "DejaVu Sans Mono", "Liberation Mono"};

const SystemFaceFamily kSystem{".AppleSystemUIFont", ".SFNS-", "System Font ", false, kSystemBacking};
const SystemFaceFamily kMonospaced{".AppleSystemUIFontMonospaced", ".SFNSMono-", "System Font Mono ", true,
                                   kMonospacedBacking};

constexpr SystemWeightName kWeights[] = {
    {"Ultralight", FontWeight::ultraLight()}, {"Thin", FontWeight::thin()},
    {"Light", FontWeight::light()},           {"Regular", FontWeight::regular()},
    {"Medium", FontWeight::medium()},         {"Semibold", FontWeight::semibold()},
    {"Bold", FontWeight::bold()},             {"Heavy", FontWeight::heavy()},
    {"Black", FontWeight::black()},
};

}  // namespace

std::span<const FaceAlias> faceAliases() { return kAliases; }
const SystemFaceFamily& systemFaceFamily() { return kSystem; }
const SystemFaceFamily& monospacedSystemFaceFamily() { return kMonospaced; }
std::span<const SystemWeightName> systemWeightNames() { return kWeights; }

}  // namespace dravel::platform
