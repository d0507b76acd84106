#include "Platform/linux/LogindSleepMonitor.h"

#include <gio/gio.h>

namespace dravel::platform {

namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

}  // namespace

LogindSleepMonitor::LogindSleepMonitor(RunLoop& loop, Options options, std::function<void()> didWake, Logger logger)
    : loop_(loop), didWake_(std::move(didWake)), logger_(std::move(logger)) {
    owner_ = lifetime_;
    bus_ = std::make_unique<BusConnectionThread>(
        options.busAddress,
        [this](GDBusConnection* connection, GCancellable*, const std::string& error) { started(connection, error); },
        [this](GDBusConnection* connection) { stopping(connection); });
}

LogindSleepMonitor::~LogindSleepMonitor() {
    lifetime_.invalidate();
    bus_.reset();
}

void LogindSleepMonitor::noteAbsent(const std::string& why) {
    {
        std::lock_guard lock(mutex_);
        if (absenceLogged_) return;
        absenceLogged_ = true;
    }
    logger_.notice(why + ": no wake notices; what refreshes after sleep waits for its next occasion");
}

void LogindSleepMonitor::started(GDBusConnection* connection, const std::string& error) {
    if (!connection) {
        noteAbsent("The system bus cannot be reached (" + error + ")");
        return;
    }
    signal_ = g_dbus_connection_signal_subscribe(
        connection, kService, kManager, "PrepareForSleep", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            auto* self = static_cast<LogindSleepMonitor*>(data);
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
            gboolean goingToSleep = TRUE;
            g_variant_get(parameters, "(b)", &goingToSleep);
            if (!goingToSleep) self->loop_.post(self->owner_, [self] { self->didWake_(); });
        },
        this, nullptr);
    // Asked after the signal's match rule, so once logind is seen the rule is in place.
    watch_ = g_bus_watch_name_on_connection(
        connection, kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            static_cast<LogindSleepMonitor*>(data)->listening_ = true;
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* self = static_cast<LogindSleepMonitor*>(data);
            self->listening_ = false;
            self->noteAbsent("logind is not on the system bus");
        },
        this, nullptr);
}

void LogindSleepMonitor::stopping(GDBusConnection* connection) {
    if (watch_) g_bus_unwatch_name(watch_);
    if (signal_) g_dbus_connection_signal_unsubscribe(connection, signal_);
}

}  // namespace dravel::platform
