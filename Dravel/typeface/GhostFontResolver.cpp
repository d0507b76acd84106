#include "Dravel/typeface/GhostFontResolver.h"

#include "Platform/fonts/FontCatalog.h"

namespace dravel {

std::optional<platform::Font> GhostFontResolver::font(std::string_view family, double size) {
    auto& catalog = platform::FontCatalog::shared();
    if (family == "SF Mono" || family.find("Monospaced") != std::string_view::npos) {
        return catalog.monospacedSystemFont(size, platform::FontWeight::regular());
    }
    if (family.starts_with(".") || family.find("system") != std::string_view::npos) return catalog.systemFont(size);
    if (auto named = catalog.font(family, size); named && named->familyName() == family) return named;
    return catalog.font(family, platform::FaceRequest{.bold = false, .italic = false, .weight = platform::FontWeight::fromManagerWeight(5)}, size);
}

std::optional<platform::Font> GhostFontResolver::fontNamed(std::string_view name, double size) {
    return platform::FontCatalog::shared().font(name, size);
}

}  // namespace dravel
