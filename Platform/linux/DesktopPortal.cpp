#include "Platform/linux/DesktopPortal.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <algorithm>

namespace dravel::platform {

namespace {

constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";

// The part of a request's path that stands for this connection: its unique
// name without the colon, dots made underscores.
std::string senderElement(const std::string& uniqueName) {
    std::string out;
    for (char c : uniqueName) {
        if (c == ':') continue;
        out.push_back(c == '.' ? '_' : c);
    }
    return out;
}

}  // namespace

struct DesktopPortal::Request {
    DesktopPortal* portal = nullptr;
    OnceCallback<void(PortalResponse)> done;
    GCancellable* cancellable = g_cancellable_new();
    std::string path;
    guint signal = 0;
    guint watch = 0;

    ~Request() {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        GDBusConnection* connection = portal->bus_.connection();
        if (signal) g_dbus_connection_signal_unsubscribe(connection, signal);
        if (watch) g_bus_unwatch_name(watch);
    }
};

struct DesktopPortal::VersionQuery {
    DesktopPortal* portal = nullptr;
    OnceCallback<void(std::optional<std::uint32_t>)> done;
    GCancellable* cancellable = g_cancellable_new();

    ~VersionQuery() {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
    }
};

DesktopPortal::DesktopPortal(DBusSession& bus, Options options) : bus_(bus), options_(std::move(options)) {}

DesktopPortal::~DesktopPortal() {
    requests_.clear();
    versionQueries_.clear();
}

void DesktopPortal::interfaceVersion(const std::string& interface,
                                     OnceCallback<void(std::optional<std::uint32_t>)> done) {
    DBusSession::Scope scope(bus_);
    auto owned = std::make_unique<VersionQuery>();
    VersionQuery& query = *owned;
    query.portal = this;
    query.done = std::move(done);
    versionQueries_.push_back(std::move(owned));
    g_dbus_connection_call(
        bus_.connection(), options_.service.c_str(), kObjectPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", interface.c_str(), "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        options_.callTimeoutMilliseconds, query.cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (!reply && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                // The query went with its portal.
                g_clear_error(&error);
                return;
            }
            g_clear_error(&error);
            auto* asked = static_cast<VersionQuery*>(data);
            std::optional<std::uint32_t> version;
            if (reply) {
                GVariant* value = nullptr;
                g_variant_get(reply, "(v)", &value);
                if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(value);
                if (value) g_variant_unref(value);
                g_variant_unref(reply);
            }
            DesktopPortal* portal = asked->portal;
            auto& queries = portal->versionQueries_;
            auto it = std::find_if(queries.begin(), queries.end(), [&](const auto& q) { return q.get() == asked; });
            if (it == queries.end()) return;
            auto answer = std::move((*it)->done);
            queries.erase(it);
            if (answer) answer(version);
        },
        &query);
}

void DesktopPortal::listen(Request& request, const std::string& path) {
    GDBusConnection* connection = bus_.connection();
    if (request.signal) g_dbus_connection_signal_unsubscribe(connection, request.signal);
    request.path = path;
    request.signal = g_dbus_connection_signal_subscribe(
        connection, options_.service.c_str(), "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            auto* request = static_cast<Request*>(data);
            PortalResponse response;
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
                response.outcome = PortalResponse::Outcome::ended;
            } else {
                guint32 code = 2;
                GVariant* results = nullptr;
                g_variant_get(parameters, "(u@a{sv})", &code, &results);
                response.outcome = code == 0   ? PortalResponse::Outcome::success
                                   : code == 1 ? PortalResponse::Outcome::cancelled
                                               : PortalResponse::Outcome::ended;
                response.results = std::shared_ptr<GVariant>(results, g_variant_unref);
            }
            request->portal->finish(request, std::move(response));
        },
        &request, nullptr);
}

void DesktopPortal::request(const std::string& interface, const std::string& method, const Parameters& parameters,
                            OnceCallback<void(PortalResponse)> done, int fileDescriptor) {
    DBusSession::Scope scope(bus_);
    auto owned = std::make_unique<Request>();
    Request& request = *owned;
    request.portal = this;
    request.done = std::move(done);
    requests_.push_back(std::move(owned));

    // Unique on this connection, which the path names too.
    const std::string token = "dravel" + std::to_string(nextToken_++);
    listen(request, std::string(kObjectPath) + "/request/" + senderElement(bus_.uniqueName()) + "/" + token);

    GUnixFDList* fds = nullptr;
    if (fileDescriptor >= 0) {
        fds = g_unix_fd_list_new();
        if (g_unix_fd_list_append(fds, fileDescriptor, nullptr) < 0) {
            g_object_unref(fds);
            finish(&request, {PortalResponse::Outcome::unavailable, nullptr, "the file could not be handed on"});
            return;
        }
    }
    g_dbus_connection_call_with_unix_fd_list(
        bus_.connection(), options_.service.c_str(), kObjectPath, interface.c_str(), method.c_str(),
        parameters(token), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, options_.callTimeoutMilliseconds, fds,
        request.cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), nullptr, result, &error);
            if (!reply && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                // The request went with its portal: nothing of it is left.
                g_clear_error(&error);
                return;
            }
            auto* request = static_cast<Request*>(data);
            DesktopPortal* portal = request->portal;
            if (!reply) {
                std::string why = error ? error->message : "no answer";
                g_clear_error(&error);
                portal->finish(request, {PortalResponse::Outcome::unavailable, nullptr, std::move(why)});
                return;
            }
            const gchar* handle = nullptr;
            g_variant_get(reply, "(&o)", &handle);
            // Portals older than handle tokens choose the path themselves.
            if (handle && request->path != handle) portal->listen(*request, handle);
            g_variant_unref(reply);
            // From here on the portal runs: its leaving the bus ends the request.
            request->watch = g_bus_watch_name_on_connection(
                portal->bus_.connection(), portal->options_.service.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                [](GDBusConnection*, const gchar*, gpointer data) {
                    auto* request = static_cast<Request*>(data);
                    request->portal->finish(request, {PortalResponse::Outcome::unavailable, nullptr,
                                                      "the portal left the bus before it answered"});
                },
                request, nullptr);
        },
        &request);
    if (fds) g_object_unref(fds);
}

void DesktopPortal::finish(Request* request, PortalResponse response) {
    auto it = std::find_if(requests_.begin(), requests_.end(), [&](const auto& r) { return r.get() == request; });
    if (it == requests_.end()) return;
    auto done = std::move((*it)->done);
    // Gone before the answer is told, so the answer may start another.
    requests_.erase(it);
    if (done) done(std::move(response));
}

}  // namespace dravel::platform
