#pragma once

// The open panel of a Linux desktop: the XDG desktop portal's FileChooser
// (OpenFile, with the panel's title, confirming button, single or multiple
// choice, files or folders, a filter of its file name extensions and the
// folder it starts in), and where no portal answers, a GTK file chooser
// dialog in a child process of its own (`dravel-file-chooser`), which
// prints the chosen paths. Either way the dialog is another process's
// window: the main thread goes on while it is open, and the choice comes
// back on the run loop. A child process rather than a dialog in this
// process: GTK would want its own main loop on the main thread, and a
// dialog there would stop the keys, the ghost text and everything else the
// main thread serves for as long as it is open.
//
// The panel's "app" extension, the platform's applications, is the
// desktop's application entries (.desktop files), starting in the
// "applications" folder of the XDG data directories that holds most of them
// when the configured folder does not exist; the GTK dialog of a panel that names no folder
// starts in the folder of the last choice, else the home folder (GTK's own
// "Recent" is empty on a new account). A panel that starts in a folder uses the portal
// only where its FileChooser takes a folder to start in (version 4 on);
// before that the GTK dialog shows instead, in that folder. When neither
// dialog can be shown the panel is cancelled, and the reason is said in the
// log and to `Options::onFailure` (the real desktop shows it in a window).

#include "Platform/linux/DBusSession.h"
#include "Platform/linux/DesktopPortal.h"
#include "Platform/log/Logger.h"
#include "Platform/process/ProcessLauncher.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/ui/OpenPanel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::platform {

class DesktopOpenPanel final : public ui::OpenPanel {
public:
    struct Options {
        // The GTK dialog program; empty: "dravel-file-chooser" beside this program.
        std::filesystem::path dialogProgram;
        // The window the dialog belongs to, as the portal names windows
        // ("x11:<id>"); none: "".
        std::function<std::string()> parentWindow;
        // Where application entries lie; empty: the XDG data directories.
        std::vector<std::filesystem::path> dataDirectories;
        // Where the GTK dialog starts when the panel names no folder and
        // nothing was chosen yet; empty: $HOME.
        std::filesystem::path homeFolder;
        // Told why no dialog could be shown, or why the one shown failed,
        // in sentences for the person who asked for it: what happened and
        // what to do. None: the log alone says it.
        std::function<void(const std::string& reason)> onFailure;
    };

    // `bus` may be null (no session bus: no portal).
    DesktopOpenPanel(RunLoop& loop, DBusSession* bus, ProcessLaunching& processes, Options options,
                     Logger logger = Logger("OpenPanel"));
    ~DesktopOpenPanel() override;

    void begin(const ui::OpenPanelConfiguration& configuration, Completion completion) override;

    // Whether a dialog is open now.
    bool isOpen() const { return open_; }

    // What the dialogs are asked for: the panel's configuration in the
    // desktop's terms.
    struct Request {
        std::string title;
        std::string acceptLabel;
        std::string message;
        bool multiple = false;
        bool folders = false;
        std::string filterName;
        std::vector<std::string> patterns;  // glob patterns of the filter; none: any file
        std::filesystem::path folder;       // empty: the dialog's own choice
    };
    Request requestFor(const ui::OpenPanelConfiguration& configuration) const;
    // The arguments the GTK dialog program takes for `request`.
    static std::vector<std::string> dialogArguments(const Request& request, const std::string& parentWindow);
    // The paths the GTK dialog program printed (each ended by a NUL).
    static std::vector<std::filesystem::path> dialogPaths(std::string_view output);

private:
    void beginPortal(const Request& request);
    void beginDialog(const Request& request);
    void finish(ui::OpenPanelResult result);
    void fail(const std::string& reason);

    RunLoop& loop_;
    ProcessLaunching& processes_;
    Options options_;
    Logger logger_;
    std::unique_ptr<DesktopPortal> portal_;
    // The portal's FileChooser version once asked (0: no answer).
    std::optional<std::uint32_t> fileChooserVersion_;
    // The folder of the last choice, where the GTK dialog starts next.
    std::filesystem::path lastFolder_;
    bool open_ = false;
    Completion completion_;
    std::shared_ptr<RunningProcess> dialog_;
    LifetimeHandle owner_;
    Lifetime lifetime_;
};

}  // namespace dravel::platform
