#include "Platform/x11/X11InputSources.h"

#include "Platform/x11/XcbReply.h"

#include <xkbcommon/xkbcommon.h>

#include <vector>

namespace dravel::platform::x11 {

namespace {

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> parts;
    std::string part;
    for (char ch : list) {
        if (ch == ',') {
            parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    parts.push_back(part);
    return parts;
}

}  // namespace

X11InputSources::X11InputSources(X11Connection& connection, X11KeyboardState& keyboard)
    : connection_(connection), keyboard_(keyboard) {
    current_ = read();
    keyboardChanges_ = keyboard_.observeChanges([this] { refresh(); });
}

X11InputSources::~X11InputSources() { keyboardChanges_.cancel(); }

Subscription X11InputSources::observeSelectedKeyboardInputSourceChanged(std::function<void()> handler) {
    return changed_.subscribe([handler = std::move(handler)](bool) { handler(); });
}

void X11InputSources::refresh() {
    auto source = read();
    if (source == current_) return;
    current_ = std::move(source);
    changed_.send(true);
}

std::optional<KeyboardInputSource> X11InputSources::read() {
    if (!keyboard_.ready()) return std::nullopt;
    const std::uint32_t group = keyboard_.group();
    // _XKB_RULES_NAMES: rules, model, layouts, variants and options, each
    // ended by a NUL; layouts and variants are comma-separated, per group.
    xcb_connection_t* c = connection_.xcb();
    XcbReply<xcb_get_property_reply_t> names{xcb_get_property_reply(
        c, xcb_get_property(c, 0, connection_.root(), connection_.atom("_XKB_RULES_NAMES"), XCB_ATOM_STRING, 0, 1024),
        nullptr)};
    connection_.flush();
    std::string id;
    if (names && names->format == 8) {
        const char* data = static_cast<const char*>(xcb_get_property_value(names.get()));
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(names.get()));
        std::vector<std::string> fields;
        std::string field;
        for (std::size_t i = 0; i < length; ++i) {
            if (data[i] == '\0') {
                fields.push_back(field);
                field.clear();
            } else {
                field += data[i];
            }
        }
        if (fields.size() >= 3) {
            const auto layouts = split(fields[2]);
            const auto variants = fields.size() >= 4 ? split(fields[3]) : std::vector<std::string>{};
            if (group < layouts.size() && !layouts[group].empty()) {
                id = "xkb:" + layouts[group];
                if (group < variants.size() && !variants[group].empty()) id += "(" + variants[group] + ")";
            }
        }
    }
    if (id.empty()) {
        xkb_keymap* keymap = keyboard_.keyboard().keymap();
        const char* name = keymap ? xkb_keymap_layout_get_name(keymap, group) : nullptr;
        if (!name) return std::nullopt;
        id = std::string("xkb:") + name;
    }
    return KeyboardInputSource{id, std::string(kTISTypeKeyboardLayout), std::nullopt};
}

}  // namespace dravel::platform::x11
