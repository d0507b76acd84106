#include "Platform/x11/DesktopInterfaceFont.h"

#include <gio/gio.h>
#include <pango/pango.h>

namespace dravel::platform::x11 {

namespace {

constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";

std::string stringSetting(GSettings* settings, GSettingsSchema* schema, const char* key) {
    if (!g_settings_schema_has_key(schema, key)) return {};
    gchar* value = g_settings_get_string(settings, key);
    std::string out = value ? value : "";
    g_free(value);
    return out;
}

}  // namespace

std::string DesktopInterfaceFont::family(const std::string& description) {
    if (description.empty()) return {};
    PangoFontDescription* font = pango_font_description_from_string(description.c_str());
    std::string out;
    if (font) {
        if (const char* name = pango_font_description_get_family(font)) out = name;
        pango_font_description_free(font);
    }
    return out;
}

DesktopInterfaceFont DesktopInterfaceFont::read() {
    DesktopInterfaceFont fonts;
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kInterfaceSchema, TRUE) : nullptr;
    if (!schema) return fonts;
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    fonts.interfaceFamily = family(stringSetting(settings, schema, "font-name"));
    fonts.monospaceFamily = family(stringSetting(settings, schema, "monospace-font-name"));
    g_object_unref(settings);
    g_settings_schema_unref(schema);
    return fonts;
}

}  // namespace dravel::platform::x11
