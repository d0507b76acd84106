#include "Platform/linux/UPowerPowerSources.h"

#include <gio/gio.h>

namespace dravel::platform {

namespace {

constexpr const char* kService = "org.freedesktop.UPower";
constexpr const char* kPath = "/org/freedesktop/UPower";
constexpr const char* kProperty = "OnBattery";
constexpr int kCallTimeoutMilliseconds = 2000;

}  // namespace

struct UPowerPowerSources::Bus {
    GMainContext* context = g_main_context_new();
    GMainLoop* mainLoop = g_main_loop_new(context, FALSE);
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* connection = nullptr;

    ~Bus() {
        g_object_unref(cancellable);
        g_main_loop_unref(mainLoop);
        g_main_context_unref(context);
    }
};

UPowerPowerSources::UPowerPowerSources(RunLoop& loop, Options options, Logger logger)
    : loop_(loop), options_(std::move(options)), logger_(std::move(logger)), bus_(std::make_unique<Bus>()) {
    owner_ = lifetime_;
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    firstReading_.wait_for(lock, options_.firstReadingLimit, [this] { return haveFirstReading_; });
    // From here on a reader may have seen the state: changes are announced.
    constructing_ = false;
}

UPowerPowerSources::~UPowerPowerSources() {
    lifetime_.invalidate();
    // Also ends a connection attempt the bus thread may still be making.
    g_cancellable_cancel(bus_->cancellable);
    g_main_context_invoke(
        bus_->context,
        [](gpointer data) {
            auto* bus = static_cast<Bus*>(data);
            g_main_loop_quit(bus->mainLoop);
            return G_SOURCE_REMOVE;
        },
        bus_.get());
    thread_.join();
}

std::optional<PowerSourcesInfo> UPowerPowerSources::copyPowerSourcesInfo() const {
    std::lock_guard lock(mutex_);
    if (!onBattery_) return std::nullopt;
    return PowerSourcesInfo{std::string(*onBattery_ ? kIOPMBatteryPowerKey : kIOPMACPowerKey)};
}

bool UPowerPowerSources::isServiceReachable() const {
    std::lock_guard lock(mutex_);
    return onBattery_.has_value();
}

std::optional<Subscription> UPowerPowerSources::createNotificationRunLoopSource(std::function<void()> handler) {
    return sourcesChanged_.subscribe([handler = std::move(handler)](bool) { handler(); });
}

Subscription UPowerPowerSources::observePowerStateDidChange(std::function<void()> handler) {
    return powerState_.subscribe([handler = std::move(handler)](bool) { handler(); });
}

void UPowerPowerSources::update(std::optional<bool> onBattery) {
    bool changed = false;
    bool announceAbsence = false;
    {
        std::lock_guard lock(mutex_);
        changed = onBattery_ != onBattery && !constructing_;
        onBattery_ = onBattery;
        haveFirstReading_ = true;
        if (!onBattery && !absenceLogged_) announceAbsence = absenceLogged_ = true;
    }
    firstReading_.notify_all();
    if (announceAbsence)
        logger_.notice("UPower is not on the system bus: the power source is unknown, taken as mains power");
    if (changed) loop_.post(owner_, [this] { sourcesChanged_.send(true); });
}

void UPowerPowerSources::requestReading() {
    g_dbus_connection_call(
        bus_->connection, kService, kPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kService, kProperty), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMilliseconds, bus_->cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (!reply) {
                const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                g_clear_error(&error);
                if (!cancelled) static_cast<UPowerPowerSources*>(data)->update(std::nullopt);
                return;
            }
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            std::optional<bool> onBattery;
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) onBattery = g_variant_get_boolean(value) != 0;
            g_variant_unref(value);
            g_variant_unref(reply);
            static_cast<UPowerPowerSources*>(data)->update(onBattery);
        },
        this);
}

void UPowerPowerSources::serve() {
    Bus& bus = *bus_;
    g_main_context_push_thread_default(bus.context);
    GError* error = nullptr;
    gchar* address = options_.busAddress.empty()
                         ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error)
                         : g_strdup(options_.busAddress.c_str());
    // A connection of our own: the shared system-bus connection would end
    // the process when the bus goes away.
    if (address)
        bus.connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, bus.cancellable, &error);
    g_free(address);
    if (!bus.connection) {
        if (!g_cancellable_is_cancelled(bus.cancellable))
            logger_.notice(std::string("The system bus cannot be reached: ") +
                           (error ? error->message : "unknown error"));
        g_clear_error(&error);
        update(std::nullopt);
        g_main_context_pop_thread_default(bus.context);
        return;
    }

    const guint signal = g_dbus_connection_signal_subscribe(
        bus.connection, kService, "org.freedesktop.DBus.Properties", "PropertiesChanged", kPath, kService,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            auto* self = static_cast<UPowerPowerSources*>(data);
            if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
            GVariant* changed = g_variant_get_child_value(parameters, 1);
            GVariant* invalidated = g_variant_get_child_value(parameters, 2);
            gboolean onBattery = FALSE;
            if (g_variant_lookup(changed, kProperty, "b", &onBattery)) {
                self->update(onBattery != 0);
            } else {
                gsize count = 0;
                const gchar** names = g_variant_get_strv(invalidated, &count);
                for (gsize i = 0; i < count; ++i)
                    if (g_strcmp0(names[i], kProperty) == 0) self->requestReading();
                g_free(names);
            }
            g_variant_unref(invalidated);
            g_variant_unref(changed);
        },
        this, nullptr);
    const guint watch = g_bus_watch_name_on_connection(
        bus.connection, kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            static_cast<UPowerPowerSources*>(data)->requestReading();
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            static_cast<UPowerPowerSources*>(data)->update(std::nullopt);
        },
        this, nullptr);

    g_main_loop_run(bus.mainLoop);

    g_bus_unwatch_name(watch);
    g_dbus_connection_signal_unsubscribe(bus.connection, signal);
    g_cancellable_cancel(bus.cancellable);
    g_dbus_connection_close_sync(bus.connection, nullptr, nullptr);
    // Lets the cancelled calls and the closing finish before the context goes.
    while (g_main_context_iteration(bus.context, FALSE)) {
    }
    g_object_unref(bus.connection);
    bus.connection = nullptr;
    while (g_main_context_iteration(bus.context, FALSE)) {
    }
    g_main_context_pop_thread_default(bus.context);
}

}  // namespace dravel::platform
