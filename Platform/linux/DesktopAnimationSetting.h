#pragma once

// Whether the desktop asks for reduced motion: its animation setting turned
// off. Read from GSettings (org.gnome.desktop.interface enable-animations)
// where that schema is installed, else from GTK's own setting
// (gtk-enable-animations in the [Settings] group of the user's
// gtk-3.0/settings.ini, then gtk-4.0/settings.ini), which is on unless it
// says otherwise. Changes are followed (the GSettings key's change signal,
// or the settings file's changes) and told on the main thread through the
// session bus's context, which the run loop serves; without a session bus
// the setting is read once. Main thread.

#include "Platform/linux/DBusSession.h"
#include "Platform/runloop/Published.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GSettings GSettings;
typedef struct _GFileMonitor GFileMonitor;

namespace dravel::platform {

class DesktopAnimationSetting {
public:
    struct Options {
        // The GSettings schema that holds "enable-animations".
        std::string schema = "org.gnome.desktop.interface";
        // Where the GTK settings files lie; empty: $XDG_CONFIG_HOME, else ~/.config.
        std::filesystem::path configHome;
    };

    // `bus` (may be null) serves the change notifications.
    DesktopAnimationSetting(DBusSession* bus, Options options);
    ~DesktopAnimationSetting();
    DesktopAnimationSetting(const DesktopAnimationSetting&) = delete;
    DesktopAnimationSetting& operator=(const DesktopAnimationSetting&) = delete;

    // True when the desktop's animations are off.
    bool reduceMotion() const { return reduceMotion_; }
    // Whether the GSettings key is what is followed (else the GTK files).
    bool followsGSettings() const { return settings_ != nullptr; }
    // Called on the main thread when `reduceMotion` changes.
    Subscription observe(std::function<void(bool reduceMotion)> handler);

private:
    void reread();
    bool readGtkFiles() const;

    DBusSession* bus_;
    Options options_;
    std::vector<std::filesystem::path> gtkFiles_;
    GSettings* settings_ = nullptr;
    std::vector<GFileMonitor*> monitors_;
    bool reduceMotion_ = false;
    PassthroughSubject<bool> changed_;
};

}  // namespace dravel::platform
