#include "Platform/x11/StatusItemMenu.h"

#include <gio/gio.h>

#include <algorithm>

namespace dravel::platform::x11 {

namespace {

constexpr const char* kMenuIntrospection = R"(<node>
  <interface name='com.canonical.dbusmenu'>
    <property name='Version' type='u' access='read'/>
    <property name='TextDirection' type='s' access='read'/>
    <property name='Status' type='s' access='read'/>
    <property name='IconThemePath' type='as' access='read'/>
    <method name='GetLayout'>
      <arg name='parentId' type='i' direction='in'/>
      <arg name='recursionDepth' type='i' direction='in'/>
      <arg name='propertyNames' type='as' direction='in'/>
      <arg name='revision' type='u' direction='out'/>
      <arg name='layout' type='(ia{sv}av)' direction='out'/>
    </method>
    <method name='GetGroupProperties'>
      <arg name='ids' type='ai' direction='in'/>
      <arg name='propertyNames' type='as' direction='in'/>
      <arg name='properties' type='a(ia{sv})' direction='out'/>
    </method>
    <method name='GetProperty'>
      <arg name='id' type='i' direction='in'/>
      <arg name='name' type='s' direction='in'/>
      <arg name='value' type='v' direction='out'/>
    </method>
    <method name='Event'>
      <arg name='id' type='i' direction='in'/>
      <arg name='eventId' type='s' direction='in'/>
      <arg name='data' type='v' direction='in'/>
      <arg name='timestamp' type='u' direction='in'/>
    </method>
    <method name='EventGroup'>
      <arg name='events' type='a(isvu)' direction='in'/>
      <arg name='idErrors' type='ai' direction='out'/>
    </method>
    <method name='AboutToShow'>
      <arg name='id' type='i' direction='in'/>
      <arg name='needUpdate' type='b' direction='out'/>
    </method>
    <method name='AboutToShowGroup'>
      <arg name='ids' type='ai' direction='in'/>
      <arg name='updatesNeeded' type='ai' direction='out'/>
      <arg name='idErrors' type='ai' direction='out'/>
    </method>
    <signal name='ItemsPropertiesUpdated'>
      <arg name='updatedProps' type='a(ia{sv})'/>
      <arg name='removedProps' type='a(ias)'/>
    </signal>
    <signal name='LayoutUpdated'>
      <arg name='revision' type='u'/>
      <arg name='parent' type='i'/>
    </signal>
    <signal name='ItemActivationRequested'>
      <arg name='id' type='i'/>
      <arg name='timestamp' type='u'/>
    </signal>
  </interface>
</node>)";

GDBusInterfaceInfo* menuInterfaceInfo() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kMenuIntrospection, nullptr);
    return node->interfaces[0];
}

std::vector<std::string> propertyNameList(GVariant* array) {
    std::vector<std::string> out;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    const gchar* s = nullptr;
    while (g_variant_iter_next(&iter, "&s", &s)) out.emplace_back(s);
    return out;
}

// A title as the protocol's labels take it: an underscore marks the next
// letter as the mnemonic, so a plain one is written twice.
std::string menuLabel(const std::string& title) {
    std::string out;
    for (char c : title) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

// Two lists that show alike: the same items, titles, states and submenus.
bool sameMenuItems(const std::vector<ui::MenuItem>& a, const std::vector<ui::MenuItem>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ui::MenuItem& x, const ui::MenuItem& y) {
        return x.kind == y.kind && x.title == y.title && x.enabled == y.enabled && x.checked == y.checked &&
               sameMenuItems(x.items, y.items);
    });
}

}  // namespace

// The bus's entry points, which reach the menu's private parts.
struct StatusItemMenuCalls {
    static void methodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<StatusItemMenu*>(data);
        const std::string_view name = method;
        if (name == "GetLayout") {
            gint32 parent = 0, depth = -1;
            GVariant* names = nullptr;
            g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
            const auto wanted = propertyNameList(names);
            g_variant_unref(names);
            if (!self->entry(parent)) {
                g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                      "No menu item %d", parent);
                return;
            }
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(u@(ia{sv}av))", self->revision_, self->layout(parent, depth, wanted)));
            return;
        }
        if (name == "GetGroupProperties") {
            GVariant* ids = nullptr;
            GVariant* names = nullptr;
            g_variant_get(parameters, "(@ai@as)", &ids, &names);
            const auto wanted = propertyNameList(names);
            std::vector<std::int32_t> asked;
            GVariantIter iter;
            g_variant_iter_init(&iter, ids);
            gint32 id = 0;
            while (g_variant_iter_next(&iter, "i", &id)) asked.push_back(id);
            if (asked.empty())
                for (std::size_t i = 0; i < self->entries_.size(); ++i) asked.push_back(static_cast<std::int32_t>(i));
            g_variant_unref(ids);
            g_variant_unref(names);
            GVariantBuilder builder;
            g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
            for (std::int32_t one : asked)
                if (self->entry(one)) g_variant_builder_add(&builder, "(i@a{sv})", one, self->properties(one, wanted));
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &builder));
            return;
        }
        if (name == "GetProperty") {
            gint32 id = 0;
            const gchar* property = nullptr;
            g_variant_get(parameters, "(i&s)", &id, &property);
            GVariant* all = self->entry(id) ? self->properties(id, {property}) : nullptr;
            GVariant* value = all ? g_variant_lookup_value(all, property, nullptr) : nullptr;
            if (all) g_variant_unref(g_variant_ref_sink(all));
            if (!value) {
                g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                      "No property %s of menu item %d", property, id);
                return;
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
            g_variant_unref(value);
            return;
        }
        if (name == "Event") {
            gint32 id = 0;
            const gchar* event = nullptr;
            GVariant* payload = nullptr;
            guint32 time = 0;
            g_variant_get(parameters, "(i&svu)", &id, &event, &payload, &time);
            g_variant_unref(payload);
            const bool known = self->entry(id) != nullptr;
            if (known && g_strcmp0(event, "clicked") == 0) self->choose(id);
            if (known) g_dbus_method_invocation_return_value(invocation, nullptr);
            else
                g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                      "No menu item %d", id);
            return;
        }
        if (name == "EventGroup") {
            GVariant* events = nullptr;
            g_variant_get(parameters, "(@a(isvu))", &events);
            GVariantBuilder errors;
            g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
            GVariantIter iter;
            g_variant_iter_init(&iter, events);
            gint32 id = 0;
            const gchar* event = nullptr;
            GVariant* payload = nullptr;
            guint32 time = 0;
            while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, &payload, &time)) {
                g_variant_unref(payload);
                if (!self->entry(id)) g_variant_builder_add(&errors, "i", id);
                else if (g_strcmp0(event, "clicked") == 0) self->choose(id);
            }
            g_variant_unref(events);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
            return;
        }
        if (name == "AboutToShow") {
            // The items are always current: nothing to fetch first.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
            return;
        }
        if (name == "AboutToShowGroup") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                                                            g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
            return;
        }
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "No method %s",
                                              method);
    }

    static GVariant* getProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                 GError** error, gpointer) {
        const std::string_view property = name;
        if (property == "Version") return g_variant_new_uint32(3);
        if (property == "TextDirection") return g_variant_new_string("ltr");
        if (property == "Status") return g_variant_new_string("normal");
        if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
        return nullptr;
    }
};

namespace {
const GDBusInterfaceVTable kMenuVTable = {StatusItemMenuCalls::methodCall, StatusItemMenuCalls::getProperty, nullptr, {}};
}  // namespace

StatusItemMenu::StatusItemMenu(DBusSession& bus, RunLoop& loop, Logger logger)
    : bus_(bus), loop_(loop), logger_(std::move(logger)) {
    number();
}

StatusItemMenu::~StatusItemMenu() { unexportMenu(); }

bool StatusItemMenu::exportMenu() {
    if (registration_ != 0) return true;
    DBusSession::Scope scope(bus_);
    GError* error = nullptr;
    registration_ = g_dbus_connection_register_object(bus_.connection(), objectPath, menuInterfaceInfo(), &kMenuVTable, this,
                                                      nullptr, &error);
    if (registration_ == 0) {
        logger_.error("The status icon's menu could not be offered on the session bus: " +
                      std::string(error ? error->message : "unknown error"));
        g_clear_error(&error);
        return false;
    }
    return true;
}

void StatusItemMenu::unexportMenu() {
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_.connection(), registration_);
    registration_ = 0;
}

void StatusItemMenu::setItems(std::vector<ui::MenuItem> items) {
    const bool changed = !sameMenuItems(items, items_);
    items_ = std::move(items);
    number();
    if (!changed) return;
    ++revision_;
    if (registration_ != 0)
        g_dbus_connection_emit_signal(bus_.connection(), nullptr, objectPath, interfaceName, "LayoutUpdated",
                                      g_variant_new("(ui)", revision_, 0), nullptr);
}

void StatusItemMenu::number() {
    entries_.assign(1, Entry{});
    auto walk = [this](auto& self, const std::vector<ui::MenuItem>& items, std::int32_t parent) -> void {
        for (const auto& item : items) {
            const auto id = static_cast<std::int32_t>(entries_.size());
            entries_.push_back({&item, parent, {}});
            entries_[static_cast<std::size_t>(parent)].children.push_back(id);
            if (item.kind == ui::MenuItem::Kind::submenu) self(self, item.items, id);
        }
    };
    walk(walk, items_, 0);
}

const StatusItemMenu::Entry* StatusItemMenu::entry(std::int32_t id) const {
    return id >= 0 && static_cast<std::size_t>(id) < entries_.size() ? &entries_[static_cast<std::size_t>(id)]
                                                                     : nullptr;
}

GVariant* StatusItemMenu::properties(std::int32_t id, const std::vector<std::string>& names) const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    auto add = [&](const char* name, GVariant* value) {
        if (names.empty() || std::find(names.begin(), names.end(), name) != names.end())
            g_variant_builder_add(&builder, "{sv}", name, value);
        else
            g_variant_unref(g_variant_ref_sink(value));
    };
    const Entry& e = *entry(id);
    if (!e.item) {
        add("children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&builder);
    }
    const ui::MenuItem& item = *e.item;
    if (item.kind == ui::MenuItem::Kind::divider) {
        add("type", g_variant_new_string("separator"));
        return g_variant_builder_end(&builder);
    }
    add("label", g_variant_new_string(menuLabel(item.title).c_str()));
    add("enabled", g_variant_new_boolean(item.enabled));
    if (item.kind == ui::MenuItem::Kind::toggle) {
        add("toggle-type", g_variant_new_string("checkmark"));
        add("toggle-state", g_variant_new_int32(item.checked ? 1 : 0));
    }
    if (item.kind == ui::MenuItem::Kind::submenu) add("children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&builder);
}

GVariant* StatusItemMenu::layout(std::int32_t id, int depth, const std::vector<std::string>& names) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (depth != 0)
        for (std::int32_t child : entry(id)->children)
            g_variant_builder_add(&children, "v", layout(child, depth < 0 ? -1 : depth - 1, names));
    return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

bool StatusItemMenu::choose(std::int32_t id) {
    const Entry* e = entry(id);
    if (!e || !e->item || !e->item->enabled || !e->item->act) return false;
    if (e->item->kind == ui::MenuItem::Kind::submenu || e->item->kind == ui::MenuItem::Kind::divider) return false;
    // After the answer: the action may take the status icon, and this menu,
    // away (Quit).
    loop_.post(lifetime_, [act = e->item->act] { act(); });
    return true;
}

}  // namespace dravel::platform::x11
