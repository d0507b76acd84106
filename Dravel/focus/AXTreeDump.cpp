#include "Dravel/focus/AXTreeDump.h"

#include "Dravel/base/DravelLog.h"
#include "Platform/foundation/Dates.h"
#include "Platform/foundation/Folders.h"
#include "Platform/foundation/Text.h"

#include <cstdio>
#include <vector>

namespace dravel::AXTreeDump {

namespace text = platform::text;

namespace {

std::string rectText(const Rect& r) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "(%.0f, %.0f, %.0f\u00D7%.0f)", r.origin.x, r.origin.y, r.size.width,
                  r.size.height);
    return buffer;
}

constexpr std::string_view operation = "writeAXTreeDumpToDesktop(focusedElement:app:bundle:)";

}  // namespace

std::string describeAXElement(const AXUIElement& element, std::string_view prefix, ScreenCoordinates& screens) {
    std::string out;
    auto line = [&](const std::string& body) {
        out += prefix;
        out += body;
        out += '\n';
    };
    std::string role = element.string("AXRole").value_or("?");
    if (auto subrole = element.string("AXSubrole")) role += " (" + *subrole + ")";
    line(role);
    if (auto v = element.value("AXFrame")) {
        if (const auto* r = v->get<Rect>()) {
            line("  frame(AX): " + rectText(*r));
            line("  frame(cocoa): " + rectText(screens.appKitRect(*r)));
        }
    }
    const auto attributes = nameSet(element.attributeNames());
    if (attributes.contains("AXValue")) {
        if (auto value = element.string("AXValue")) {
            const std::size_t count = text::graphemeCount(*value);
            std::string shown(count > 80 ? text::prefixGraphemes(*value, 80) : std::string_view(*value));
            if (count > 80) shown += "\u2026";
            std::string escaped;
            for (char c : shown) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
            line("  value: \"" + escaped + "\" (len=" + std::to_string(count) + ")");
        }
    }
    if (auto selection = rangeValue(element.value("AXSelectedTextRange"))) {
        line("  selection: loc=" + std::to_string(selection->location) + " len=" + std::to_string(selection->length));
        if (nameSet(element.parameterizedAttributeNames()).contains("AXBoundsForRange")) {
            auto r = element.rect("AXBoundsForRange", TextRange{selection->location, 0});
            line("  BoundsForRange(loc,0): " + (r && !r->isEmpty() ? rectText(*r) : std::string("FAILED")));
        }
    }
    if (auto r = element.selectedTextMarkerBounds(); r && !r->isEmpty()) line("  TextMarkerCaret: " + rectText(*r));
    if (auto editable = element.boolValue("AXEditable")) line(std::string("  editable: ") + (*editable ? "true" : "false"));
    if (const auto children = element.children(); !children.empty())
        line("  children: " + std::to_string(children.size()));
    return out;
}

void appendAXChildren(const AXUIElement& of, std::string& to, const std::string& indent, int depth,
                      ScreenCoordinates& screens) {
    if (depth > 5) return;
    const auto children = of.children();
    for (std::size_t i = 0; i < children.size() && i < 20; ++i) {
        to += describeAXElement(children[i], indent + "[" + std::to_string(i) + "] ", screens);
        appendAXChildren(children[i], to, indent + "  ", depth + 1, screens);
    }
    if (children.size() > 20) to += indent + "  ...+" + std::to_string(children.size() - 20) + " more\n";
}

std::string dumpText(const AXUIElement& focusedElement, std::string_view applicationName,
                     std::string_view bundleIdentifier, ScreenCoordinates& screens, platform::WallTime now) {
    std::string out = "========== AX TREE DUMP ==========\n";
    out += "Timestamp: " + platform::formatISO8601(now, true) + "\n";
    out += "App: " + std::string(applicationName) + " (" + std::string(bundleIdentifier) + ")\n\n";
    out += "-- Focused + ancestors --\n";
    std::vector<AXUIElement> chain{focusedElement};
    for (int hop = 0; hop < 3; ++hop) {
        auto parent = chain.back().element("AXParent");
        if (!parent) break;
        chain.push_back(*parent);
    }
    for (std::size_t d = 0; d < chain.size(); ++d)
        out += describeAXElement(chain[chain.size() - 1 - d], std::string(2 * d, ' '), screens);
    out += "\n-- Children (depth 6) --\n";
    appendAXChildren(focusedElement, out, "", 0, screens);
    out += "========== END DUMP ==========\n";
    return out;
}

void writeAXTreeDumpToDesktop(const AXUIElement& focusedElement, std::string_view applicationName,
                              std::string_view bundleIdentifier, ScreenCoordinates& screens,
                              const platform::Clock& clock, const std::optional<std::filesystem::path>& desktop) {
    const auto& log = DravelLog::focus();
    if (!desktop) {
        log.error("AX dump skipped: no Desktop directory available", {{"operation", operation}});
        return;
    }
    const std::filesystem::path path = *desktop / fileName;
    // The dump holds field text: owner-only, written whole.
    const auto written = platform::writeFileAtomicallyOwnerOnly(
        path, dumpText(focusedElement, applicationName, bundleIdentifier, screens, clock.wallNow()));
    if (written) {
        log.debug("Wrote AX dump", {{"path", path.string()}, {"bundle", bundleIdentifier}, {"operation", operation}});
    } else {
        log.error("Failed to write AX dump: " + written.error().description(),
                  {{"path", path.string()}, {"operation", operation}});
    }
}

}  // namespace dravel::AXTreeDump
