#pragma once

// Alerts the program shows of its own accord rather than from a view's
// state: a link that no application could open, a file dialog that could
// not be shown, a settings file that could not be read. Each says what
// happened and what to do where the person is: as a sheet of the window
// they were using (the one named, else the key window), or, while none of
// the program's windows shows, in a small window of its own. "OK" closes
// it; so does its window closing. Main thread.

#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/Published.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform::ui {

class UIRuntime;
class Window;

class RuntimeAlerts {
public:
    explicit RuntimeAlerts(UIRuntime& runtime);
    ~RuntimeAlerts();
    RuntimeAlerts(const RuntimeAlerts&) = delete;
    RuntimeAlerts& operator=(const RuntimeAlerts&) = delete;

    // Shows `title` and `message` over the window numbered `over` while it
    // shows, else over the key window, else on its own.
    void show(std::string title, std::string message, std::optional<std::uint64_t> over = std::nullopt);
    // The alerts showing, oldest first.
    std::vector<Window*> shown() const;

private:
    struct Shown;
    void dismiss(Window* alert);

    UIRuntime& runtime_;
    std::vector<std::unique_ptr<Shown>> shown_;
    Subscription windowEvents_;
    Lifetime lifetime_;  // last: ends before the state its posted work touches
};

}  // namespace dravel::platform::ui
