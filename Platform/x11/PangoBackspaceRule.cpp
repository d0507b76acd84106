#include "Platform/x11/PangoBackspaceRule.h"

#include <pango/pango.h>

#include <memory>
#include <string>
#include <vector>

namespace dravel::platform::x11 {

namespace {

struct GFreeDeleter {
    void operator()(gchar* p) const { g_free(p); }
};
using GString = std::unique_ptr<gchar, GFreeDeleter>;

// The text as valid UTF-8 (each bad byte a replacement character).
std::string validated(std::string_view text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
    const GString valid{g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()))};
    return valid.get();
}

}  // namespace

std::size_t PangoBackspaceRule::pressesToDelete(std::string_view input) {
    // Press by press, as a GTK field does it: find the cluster before the
    // end, then either drop it or put back its decomposition without the
    // last code point. Every press shortens the text (a decomposed cluster
    // loses a code point per press), so this ends.
    std::string rest = validated(input);
    std::vector<PangoLogAttr> attributes;
    PangoLanguage* language = pango_language_get_default();
    std::size_t presses = 0;
    while (!rest.empty()) {
        const auto length = static_cast<gssize>(rest.size());
        const glong characters = g_utf8_strlen(rest.data(), length);
        attributes.assign(static_cast<std::size_t>(characters) + 1, PangoLogAttr{});
        pango_get_log_attrs(rest.data(), static_cast<int>(length), -1, language, attributes.data(),
                            static_cast<int>(attributes.size()));
        glong start = characters - 1;
        while (start > 0 && !attributes[static_cast<std::size_t>(start)].is_cursor_position) --start;
        const char* cluster = g_utf8_offset_to_pointer(rest.data(), start);
        const auto cut = static_cast<std::size_t>(cluster - rest.data());
        std::string kept;
        if (attributes[static_cast<std::size_t>(characters)].backspace_deletes_character) {
            const GString decomposed{g_utf8_normalize(cluster, static_cast<gssize>(rest.size() - cut),
                                                      G_NORMALIZE_NFD)};
            const glong parts = decomposed ? g_utf8_strlen(decomposed.get(), -1) : 0;
            if (parts > 1)
                kept.assign(decomposed.get(), g_utf8_offset_to_pointer(decomposed.get(), parts - 1));
        }
        rest.resize(cut);
        rest += kept;
        ++presses;
    }
    return presses;
}

}  // namespace dravel::platform::x11
