#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimTreeLoader.h"

namespace dravel::sim {

namespace {

using nlohmann::json;

std::expected<Rect, std::string> readRect(const json& j, const char* key) {
    const json& v = j.at(key);
    if (!v.is_array() || v.size() != 4) return std::unexpected(std::string(key) + " must be [x, y, width, height]");
    double c[4];
    for (int i = 0; i < 4; ++i) {
        if (!v[static_cast<std::size_t>(i)].is_number()) return std::unexpected(std::string(key) + " must hold numbers");
        c[i] = v[static_cast<std::size_t>(i)].get<double>();
        if (!std::isfinite(c[i])) return std::unexpected(std::string(key) + " must be finite");
    }
    return Rect(c[0], c[1], c[2], c[3]);
}

std::expected<TextRange, std::string> readRange(const json& j, const char* key) {
    const json& v = j.at(key);
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer()) {
        return std::unexpected(std::string(key) + " must be [location, length]");
    }
    TextRange r{v[0].get<long>(), v[1].get<long>()};
    if (r.location < 0 || r.length < 0) return std::unexpected(std::string(key) + " must not be negative");
    return r;
}

std::optional<platform::AXColor> parseHex(const std::string& hex) {
    if (hex.size() != 6) return std::nullopt;
    unsigned v = 0;
    for (char ch : hex) {
        v <<= 4;
        if (ch >= '0' && ch <= '9') v |= static_cast<unsigned>(ch - '0');
        else if (ch >= 'A' && ch <= 'F') v |= static_cast<unsigned>(ch - 'A' + 10);
        else if (ch >= 'a' && ch <= 'f') v |= static_cast<unsigned>(ch - 'a' + 10);
        else return std::nullopt;
    }
    return platform::AXColor{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, 1, true};
}

std::expected<void, std::string> fill(SimDesktop& desktop, SimElement& el, const json& j);

std::expected<void, std::string> fillChildren(SimDesktop& desktop, SimElement& el, const json& j) {
    if (!j.contains("children")) return {};
    const json& kids = j.at("children");
    if (!kids.is_array()) return std::unexpected("children must be a list");
    for (const json& k : kids) {
        if (!k.is_object() || !k.contains("role") || !k.at("role").is_string()) {
            return std::unexpected("every element needs a role");
        }
        SimElement& child = el.addChild(k.at("role").get<std::string>());
        if (auto r = fill(desktop, child, k); !r) return r;
    }
    return {};
}

std::expected<void, std::string> fill(SimDesktop& desktop, SimElement& el, const json& j) {
    auto str = [&](const char* key) -> std::optional<std::string> {
        if (!j.contains(key)) return std::nullopt;
        if (!j.at(key).is_string()) return std::nullopt;
        return j.at(key).get<std::string>();
    };
    for (const char* key : {"subrole", "title", "identifier", "description", "roleDescription", "domIdentifier",
                            "url", "placeholder", "value"}) {
        if (j.contains(key) && !j.at(key).is_string()) return std::unexpected(std::string(key) + " must be a string");
    }
    if (auto s = str("subrole")) el.subrole = *s;
    if (j.contains("frame")) {
        auto r = readRect(j, "frame");
        if (!r) return std::unexpected(r.error());
        el.frame = *r;
    }
    if (auto s = str("title")) el.attributes["AXTitle"] = *s;
    if (auto s = str("identifier")) el.attributes["AXIdentifier"] = *s;
    if (auto s = str("description")) el.attributes["AXDescription"] = *s;
    if (auto s = str("roleDescription")) el.attributes["AXRoleDescription"] = *s;
    if (auto s = str("domIdentifier")) el.attributes["AXDOMIdentifier"] = *s;
    if (auto s = str("url")) el.attributes["AXURL"] = platform::AXURL{*s};
    if (j.contains("domClassList")) {
        const json& list = j.at("domClassList");
        if (!list.is_array()) return std::unexpected("domClassList must be a list of strings");
        std::vector<std::string> items;
        for (const json& s : list) {
            if (!s.is_string()) return std::unexpected("domClassList must be a list of strings");
            items.push_back(s.get<std::string>());
        }
        el.attributes["AXDOMClassList"] = AXAttributeValue::strings(items);
    }
    if (j.contains("editable") && j.at("editable").is_boolean() && !j.contains("value")) {
        el.attributes["AXEditable"] = AXAttributeValue::boolean(j.at("editable").get<bool>());
    }
    if (j.contains("attributes")) {
        const json& attrs = j.at("attributes");
        if (!attrs.is_object()) return std::unexpected("attributes must be an object");
        for (const auto& [k, v] : attrs.items()) {
            if (v.is_string()) el.attributes[k] = v.get<std::string>();
            else if (v.is_boolean()) el.attributes[k] = AXAttributeValue::boolean(v.get<bool>());
            else if (v.is_number()) el.attributes[k] = AXAttributeValue::number(v.get<double>());
            else return std::unexpected("attribute " + k + " must be a string, number or boolean");
        }
    }
    if (j.contains("runRange")) {
        auto r = readRange(j, "runRange");
        if (!r) return std::unexpected(r.error());
        el.runRange = *r;
    }
    if (auto v = str("value")) {
        SimText text;
        text.value = toUTF16(*v);
        text.editable = el.role != "AXStaticText";
        const long n = static_cast<long>(text.value.size());
        if (j.contains("selection")) {
            auto r = readRange(j, "selection");
            if (!r) return std::unexpected(r.error());
            if (r->end() > n) return std::unexpected("selection lies outside the value");
            text.selection = *r;
        } else if (text.editable) {
            text.selection = TextRange{n, 0};
        }
        if (j.contains("marked")) {
            auto r = readRange(j, "marked");
            if (!r) return std::unexpected(r.error());
            if (r->end() > n) return std::unexpected("marked lies outside the value");
            text.markedRange = *r;
        }
        if (j.contains("font")) {
            const json& f = j.at("font");
            if (!f.is_object()) return std::unexpected("font must be an object");
            if (f.contains("name") && f.at("name").is_string()) text.font.name = f.at("name").get<std::string>();
            if (f.contains("family") && f.at("family").is_string()) text.font.family = f.at("family").get<std::string>();
            if (f.contains("size")) {
                if (!f.at("size").is_number() || !(f.at("size").get<double>() > 0)) {
                    return std::unexpected("font size must be a positive number");
                }
                text.font.pointSize = f.at("size").get<double>();
            }
            if (f.contains("color")) {
                if (!f.at("color").is_string()) return std::unexpected("font color must be six hexadecimal digits");
                auto c = parseHex(f.at("color").get<std::string>());
                if (!c) return std::unexpected("font color must be six hexadecimal digits");
                text.font.color = *c;
            }
            if (f.contains("object") && f.at("object").is_boolean()) text.font.asFontObject = f.at("object").get<bool>();
        }
        if (auto s = str("placeholder")) text.placeholder = *s;
        if (j.contains("secure") && j.at("secure").is_boolean()) text.secure = j.at("secure").get<bool>();
        if (j.contains("editable") && j.at("editable").is_boolean()) text.editable = j.at("editable").get<bool>();
        if (j.contains("textMarkers") && j.at("textMarkers").is_boolean()) text.textMarkers = j.at("textMarkers").get<bool>();
        if (j.contains("rangeAttributes") && j.at("rangeAttributes").is_boolean()) {
            text.rangeAttributes = j.at("rangeAttributes").get<bool>();
        }
        if (j.contains("caretBounds")) {
            const std::string q = j.at("caretBounds").is_string() ? j.at("caretBounds").get<std::string>() : "";
            if (q == "normal") text.caretBounds = CaretBoundsQuirk::normal;
            else if (q == "missing") text.caretBounds = CaretBoundsQuirk::missing;
            else if (q == "zeroSize") text.caretBounds = CaretBoundsQuirk::zeroSize;
            else if (q == "stale") text.caretBounds = CaretBoundsQuirk::stale;
            else if (q == "nonFinite") text.caretBounds = CaretBoundsQuirk::nonFinite;
            else return std::unexpected("caretBounds must be normal, missing, zeroSize, stale or nonFinite");
        }
        el.text = std::move(text);
    }
    if (j.contains("focused") && j.at("focused").is_boolean() && j.at("focused").get<bool>()) desktop.focus(el);
    return fillChildren(desktop, el, j);
}

}  // namespace

std::expected<SimElement*, std::string> SimDesktop::load(SimElement& parent, const nlohmann::json& definition) {
    if (!definition.is_object() || !definition.contains("role") || !definition.at("role").is_string()) {
        return std::unexpected("every element needs a role");
    }
    SimElement& el = parent.addChild(definition.at("role").get<std::string>());
    if (auto r = fill(*this, el, definition); !r) {
        parent.removeChild(el);
        return std::unexpected(r.error());
    }
    return &el;
}

}  // namespace dravel::sim
