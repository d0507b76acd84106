#include "tests/support/dbus/PortalStandIn.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <filesystem>

namespace dravel::testing {

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";

constexpr const char* kOpenURI =
    "<node><interface name='org.freedesktop.portal.OpenURI'>"
    "<method name='OpenURI'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='OpenFile'><arg type='s' direction='in'/><arg type='h' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='OpenDirectory'><arg type='s' direction='in'/><arg type='h' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "</interface></node>";
constexpr const char* kFileChooser =
    "<node><interface name='org.freedesktop.portal.FileChooser'>"
    "<method name='OpenFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

std::string stringOption(GVariant* options, const char* key) {
    const gchar* value = nullptr;
    return g_variant_lookup(options, key, "&s", &value) && value ? value : "";
}

bool booleanOption(GVariant* options, const char* key) {
    gboolean value = FALSE;
    return g_variant_lookup(options, key, "b", &value) && value;
}

// The request's path for a caller and its token, as the portal makes it.
std::string requestPath(const std::string& sender, const std::string& token) {
    std::string element;
    for (char c : sender) {
        if (c == ':') continue;
        element.push_back(c == '.' ? '_' : c);
    }
    return std::string(kPath) + "/request/" + element + "/" + token;
}

}  // namespace

PortalStandIn::PortalStandIn(const std::string& address, Options options) : options_(options) {
    std::vector<BusStandIn::Object> objects;
    if (options_.openURI) objects.push_back({kPath, kOpenURI});
    if (options_.fileChooser) objects.push_back({kPath, kFileChooser});
    bus_ = std::make_unique<BusStandIn>(
        address, "org.freedesktop.portal.Desktop", std::move(objects),
        [this](const BusStandIn::Call& c) { return call(c); },
        [this](const std::string&, const std::string& interface, const std::string& name) -> GVariant* {
            if (interface == "org.freedesktop.portal.FileChooser" && name == "version")
                return g_variant_new_uint32(options_.fileChooserVersion);
            return nullptr;
        });
}

void PortalStandIn::answerChoosing(Response response, std::vector<std::string> uris) {
    std::lock_guard lock(mutex_);
    choosingResponse_ = response;
    chosen_ = std::move(uris);
}

void PortalStandIn::answerOpening(Response response) {
    std::lock_guard lock(mutex_);
    openingResponse_ = response;
}

std::vector<PortalStandIn::Opening> PortalStandIn::openings() const {
    std::lock_guard lock(mutex_);
    return openings_;
}

std::vector<PortalStandIn::Choosing> PortalStandIn::choosings() const {
    std::lock_guard lock(mutex_);
    return choosings_;
}

GVariant* PortalStandIn::call(const BusStandIn::Call& c) {
    GVariant* options = g_variant_get_child_value(c.parameters, 2);
    const std::string token = stringOption(options, "handle_token");
    const gchar* parent = nullptr;
    g_variant_get_child(c.parameters, 0, "&s", &parent);
    if (c.interface == "org.freedesktop.portal.OpenURI") {
        Opening opening{c.method, parent ? parent : "", {}, {}};
        if (c.method == "OpenURI") {
            const gchar* uri = nullptr;
            g_variant_get_child(c.parameters, 1, "&s", &uri);
            opening.uri = uri ? uri : "";
        } else {
            gint32 index = -1;
            g_variant_get_child(c.parameters, 1, "h", &index);
            const int fd = c.descriptors ? g_unix_fd_list_get(c.descriptors, index, nullptr) : -1;
            if (fd >= 0) {
                std::error_code error;
                opening.path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
                ::close(fd);
            }
        }
        Response response;
        {
            std::lock_guard lock(mutex_);
            openings_.push_back(std::move(opening));
            response = openingResponse_;
        }
        respond(c, token, response, nullptr);
    } else {
        Choosing choosing;
        choosing.parentWindow = parent ? parent : "";
        const gchar* title = nullptr;
        g_variant_get_child(c.parameters, 1, "&s", &title);
        choosing.title = title ? title : "";
        choosing.acceptLabel = stringOption(options, "accept_label");
        choosing.multiple = booleanOption(options, "multiple");
        choosing.directory = booleanOption(options, "directory");
        if (GVariant* filters = g_variant_lookup_value(options, "filters", G_VARIANT_TYPE("a(sa(us))"))) {
            GVariantIter filterIter;
            g_variant_iter_init(&filterIter, filters);
            const gchar* name = nullptr;
            GVariantIter* patterns = nullptr;
            while (g_variant_iter_next(&filterIter, "(&sa(us))", &name, &patterns)) {
                guint32 kind = 0;
                const gchar* pattern = nullptr;
                while (g_variant_iter_next(patterns, "(u&s)", &kind, &pattern)) choosing.patterns.emplace_back(pattern);
                g_variant_iter_free(patterns);
            }
            g_variant_unref(filters);
        }
        if (GVariant* folder = g_variant_lookup_value(options, "current_folder", G_VARIANT_TYPE_BYTESTRING)) {
            choosing.currentFolder = g_variant_get_bytestring(folder);
            g_variant_unref(folder);
        }
        Response response;
        std::vector<std::string> uris;
        {
            std::lock_guard lock(mutex_);
            choosings_.push_back(std::move(choosing));
            response = choosingResponse_;
            uris = chosen_;
        }
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (response == Response::success) {
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
            for (const auto& uri : uris) g_variant_builder_add(&list, "s", uri.c_str());
            g_variant_builder_add(&results, "{sv}", "uris", g_variant_builder_end(&list));
        }
        respond(c, token, response, g_variant_builder_end(&results));
    }
    g_variant_unref(options);
    return g_variant_new("(o)", requestPath(c.sender, token).c_str());
}

void PortalStandIn::respond(const BusStandIn::Call& c, const std::string& token, Response response, GVariant* results) {
    if (!results) {
        GVariantBuilder empty;
        g_variant_builder_init(&empty, G_VARIANT_TYPE_VARDICT);
        results = g_variant_builder_end(&empty);
    }
    bus_->emit(requestPath(c.sender, token), "org.freedesktop.portal.Request", "Response",
               g_variant_new("(u@a{sv})", static_cast<guint32>(response), results), c.sender);
}

}  // namespace dravel::testing
