#include "Platform/linux/DesktopAnimationSetting.h"

#include "Platform/foundation/Folders.h"

#include <gio/gio.h>

#include <system_error>

namespace dravel::platform {

namespace {

constexpr const char* kKey = "enable-animations";

}  // namespace

DesktopAnimationSetting::DesktopAnimationSetting(DBusSession* bus, Options options)
    : bus_(bus), options_(std::move(options)) {
    // Made inside the bus's scope, so that their signals come on the run loop.
    std::optional<DBusSession::Scope> scope;
    if (bus_) scope.emplace(*bus_);
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, options_.schema.c_str(), TRUE) : nullptr;
    if (schema && g_settings_schema_has_key(schema, kKey)) {
        DBusSession::keepProcessWhenSharedBusCloses();
        settings_ = g_settings_new(options_.schema.c_str());
        g_signal_connect(settings_, (std::string("changed::") + kKey).c_str(),
                         G_CALLBACK(+[](GSettings*, const gchar*, gpointer self) {
                             static_cast<DesktopAnimationSetting*>(self)->reread();
                         }),
                         this);
    } else {
        const auto config = options_.configHome.empty()
                                ? Folders(ProcessInfo::current()).configuration().value_or(std::filesystem::path())
                                : options_.configHome;
        if (!config.empty())
            for (const char* toolkit : {"gtk-3.0", "gtk-4.0"}) gtkFiles_.push_back(config / toolkit / "settings.ini");
        if (bus_)
            for (const auto& file : gtkFiles_) {
                GFile* handle = g_file_new_for_path(file.c_str());
                if (GFileMonitor* monitor = g_file_monitor_file(handle, G_FILE_MONITOR_NONE, nullptr, nullptr)) {
                    g_signal_connect(monitor, "changed",
                                     G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self) {
                                         static_cast<DesktopAnimationSetting*>(self)->reread();
                                     }),
                                     this);
                    monitors_.push_back(monitor);
                }
                g_object_unref(handle);
            }
    }
    if (schema) g_settings_schema_unref(schema);
    reduceMotion_ = settings_ ? !g_settings_get_boolean(settings_, kKey) : !readGtkFiles();
}

DesktopAnimationSetting::~DesktopAnimationSetting() {
    for (GFileMonitor* monitor : monitors_) {
        g_signal_handlers_disconnect_by_data(monitor, this);
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);
    }
    if (settings_) {
        g_signal_handlers_disconnect_by_data(settings_, this);
        g_object_unref(settings_);
    }
}

Subscription DesktopAnimationSetting::observe(std::function<void(bool)> handler) {
    return changed_.subscribe(std::move(handler));
}

void DesktopAnimationSetting::reread() {
    const bool reduce = settings_ ? !g_settings_get_boolean(settings_, kKey) : !readGtkFiles();
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    changed_.send(reduce);
}

bool DesktopAnimationSetting::readGtkFiles() const {
    // The first file that says anything decides; none: animations on.
    for (const auto& file : gtkFiles_) {
        // Only a regular file: a pipe there would hold the main thread.
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) continue;
        GKeyFile* keys = g_key_file_new();
        std::optional<bool> enabled;
        if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
            GError* error = nullptr;
            const gboolean value = g_key_file_get_boolean(keys, "Settings", "gtk-enable-animations", &error);
            if (!error) enabled = value != 0;
            g_clear_error(&error);
        }
        g_key_file_free(keys);
        if (enabled) return *enabled;
    }
    return true;
}

}  // namespace dravel::platform
