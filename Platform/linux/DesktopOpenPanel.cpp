#include "Platform/linux/DesktopOpenPanel.h"

#include "Platform/foundation/Folders.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <utility>

namespace dravel::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kDialogProgramName = "dravel-file-chooser";
// The application-bundle extension of the panel's configuration.
constexpr const char* kApplications = "app";

fs::path ownFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// How many desktop entries a folder holds (not below it).
std::size_t entryCount(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".desktop") ++count;
    return count;
}

std::string withoutFullStop(std::string text) {
    if (text.ends_with('.') && !text.ends_with("..")) text.pop_back();
    return text;
}

// The FileChooser version from which OpenFile starts in the folder it is
// given; earlier portals drop that option and open where they like
// (GTK's "Recent").
constexpr std::uint32_t kFolderVersion = 4;

}  // namespace

DesktopOpenPanel::DesktopOpenPanel(RunLoop& loop, DBusSession* bus, ProcessLaunching& processes, Options options,
                                   Logger logger)
    : loop_(loop), processes_(processes), options_(std::move(options)), logger_(std::move(logger)) {
    owner_ = lifetime_;
    if (bus) portal_ = std::make_unique<DesktopPortal>(*bus);
    if (options_.dialogProgram.empty()) options_.dialogProgram = ownFolder() / kDialogProgramName;
    if (options_.dataDirectories.empty()) options_.dataDirectories = Folders(ProcessInfo::current()).dataDirectories();
    if (options_.homeFolder.empty()) options_.homeFolder = Folders(ProcessInfo::current()).home().value_or(fs::path());
}

DesktopOpenPanel::~DesktopOpenPanel() {
    lifetime_.invalidate();
    // A dialog left open goes with the program.
    if (dialog_) dialog_->terminate();
}

DesktopOpenPanel::Request DesktopOpenPanel::requestFor(const ui::OpenPanelConfiguration& configuration) const {
    Request request;
    // A sentence made a window's title keeps no full stop.
    request.title = !configuration.title.empty() ? configuration.title : withoutFullStop(configuration.message);
    request.acceptLabel = configuration.prompt;
    request.message = configuration.title.empty() ? std::string() : configuration.message;
    request.multiple = configuration.allowsMultipleSelection;
    request.folders = configuration.canChooseDirectories && !configuration.canChooseFiles;
    const auto& extensions = configuration.allowedExtensions;
    const bool applications = std::find(extensions.begin(), extensions.end(), kApplications) != extensions.end();
    if (applications) {
        request.filterName = "Applications";
        request.patterns = {"*.desktop"};
    } else if (!extensions.empty() && !request.folders) {
        for (const auto& extension : extensions) {
            std::string lower = extension, upper = extension;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            request.patterns.push_back("*." + lower);
            if (upper != lower) request.patterns.push_back("*." + upper);
            request.filterName += (request.filterName.empty() ? "" : ", ") + ("." + lower);
        }
        request.filterName += " files";
    }
    if (isFolder(configuration.directory)) {
        request.folder = configuration.directory;
    } else if (applications) {
        // The applications folder that holds most of them (the system's,
        // usually; the user's own may hold little more than Dravel's entry),
        // the earlier one of the data directories on a tie.
        std::size_t most = 0;
        for (const auto& data : options_.dataDirectories) {
            const fs::path folder = data / "applications";
            if (!isFolder(folder)) continue;
            const std::size_t count = entryCount(folder);
            if (request.folder.empty() || count > most) {
                request.folder = folder;
                most = count;
            }
        }
    }
    return request;
}

void DesktopOpenPanel::begin(const ui::OpenPanelConfiguration& configuration, Completion completion) {
    noteConfiguration(configuration);
    if (open_) {
        // One dialog at a time: the one open keeps the user's attention.
        completion(ui::OpenPanelResult{});
        return;
    }
    open_ = true;
    completion_ = std::move(completion);
    const Request request = requestFor(configuration);
    if (!portal_) return beginDialog(request);
    // A panel that starts in a folder of its own needs a portal that takes
    // one; where the portal's version is not known yet, it is asked first.
    if (request.folder.empty() || (fileChooserVersion_ && *fileChooserVersion_ >= kFolderVersion))
        return beginPortal(request);
    if (fileChooserVersion_) return beginDialog(request);
    portal_->interfaceVersion(kFileChooser, [this, owner = owner_, request](std::optional<std::uint32_t> version) {
        if (!owner.isAlive()) return;
        fileChooserVersion_ = version.value_or(0);
        if (*fileChooserVersion_ >= kFolderVersion) return beginPortal(request);
        logger_.info("The desktop portal's file chooser cannot start in a folder; a GTK file dialog is shown instead",
                     {{"version", static_cast<std::int64_t>(*fileChooserVersion_)}});
        beginDialog(request);
    });
}

void DesktopOpenPanel::beginPortal(const Request& request) {
    const std::string parent = options_.parentWindow ? options_.parentWindow() : std::string();
    // The portal shows no message: where the panel has one beside its
    // title, the message (which says what to choose) is the title.
    const std::string title = request.message.empty() ? request.title : withoutFullStop(request.message);
    const auto parameters = [request, parent, title](const std::string& token) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        if (!request.acceptLabel.empty())
            g_variant_builder_add(&options, "{sv}", "accept_label", g_variant_new_string(request.acceptLabel.c_str()));
        g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
        g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(request.multiple));
        g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(request.folders));
        if (!request.patterns.empty()) {
            const auto filter = [&request] {
                GVariantBuilder patterns;
                g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
                for (const auto& pattern : request.patterns)
                    g_variant_builder_add(&patterns, "(us)", 0u, pattern.c_str());
                return g_variant_new("(s@a(us))", request.filterName.c_str(), g_variant_builder_end(&patterns));
            };
            GVariantBuilder filters;
            g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
            g_variant_builder_add_value(&filters, filter());
            g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
            g_variant_builder_add(&options, "{sv}", "current_filter", filter());
        }
        if (!request.folder.empty())
            g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(request.folder.c_str()));
        return g_variant_new("(ss@a{sv})", parent.c_str(), title.c_str(), g_variant_builder_end(&options));
    };
    portal_->request(kFileChooser, "OpenFile", parameters, [this, owner = owner_, request](PortalResponse response) {
        if (!owner.isAlive()) return;
        switch (response.outcome) {
            case PortalResponse::Outcome::success: {
                ui::OpenPanelResult result;
                const gchar** uris = nullptr;
                if (response.results && g_variant_lookup(response.results.get(), "uris", "^a&s", &uris)) {
                    for (const gchar** uri = uris; *uri; ++uri) {
                        GFile* file = g_file_new_for_uri(*uri);
                        if (gchar* path = g_file_get_path(file)) {
                            result.urls.emplace_back(path);
                            g_free(path);
                        }
                        g_object_unref(file);
                    }
                    g_free(uris);
                }
                result.confirmed = !result.urls.empty();
                finish(std::move(result));
                return;
            }
            case PortalResponse::Outcome::cancelled:
                finish({});
                return;
            case PortalResponse::Outcome::ended:
                logger_.notice("The desktop portal's file chooser failed; a GTK file dialog is shown instead");
                break;
            case PortalResponse::Outcome::unavailable:
                logger_.info("No desktop portal's file chooser here; a GTK file dialog is shown instead",
                             {{"reason", response.detail}});
                break;
        }
        beginDialog(request);
    });
}

std::vector<std::string> DesktopOpenPanel::dialogArguments(const Request& request, const std::string& parentWindow) {
    std::vector<std::string> arguments;
    const auto add = [&arguments](const char* option, const std::string& value) {
        if (value.empty()) return;
        arguments.emplace_back(option);
        arguments.push_back(value);
    };
    add("--title", request.title);
    add("--accept", request.acceptLabel);
    add("--message", request.message);
    if (request.multiple) arguments.emplace_back("--multiple");
    if (request.folders) arguments.emplace_back("--folders");
    add("--filter", request.filterName);
    for (const auto& pattern : request.patterns) add("--pattern", pattern);
    add("--folder", request.folder.string());
    if (parentWindow.starts_with("x11:")) add("--parent", parentWindow.substr(4));
    return arguments;
}

std::vector<fs::path> DesktopOpenPanel::dialogPaths(std::string_view output) {
    std::vector<fs::path> paths;
    while (!output.empty()) {
        const auto end = output.find('\0');
        if (end == std::string_view::npos) break;  // a path cut short is no path
        if (end > 0) paths.emplace_back(std::string(output.substr(0, end)));
        output.remove_prefix(end + 1);
    }
    return paths;
}

void DesktopOpenPanel::beginDialog(const Request& asked) {
    // GTK's own choice, "Recent", lists what other programs recorded (on a
    // new account, nothing): the dialog starts where the last choice was
    // made, else in the home folder.
    Request request = asked;
    if (request.folder.empty()) request.folder = isFolder(lastFolder_) ? lastFolder_ : options_.homeFolder;
    const std::string parent = options_.parentWindow ? options_.parentWindow() : std::string();
    auto output = std::make_shared<std::string>();
    ProcessRequest process{.executable = options_.dialogProgram,
                           .arguments = dialogArguments(request, parent),
                           .standardOutput = ProcessStream::pipe};
    auto started = processes_.launch(
        std::move(process),
        ProcessHandlers{.onStandardOutput = [output](std::string_view chunk) { output->append(chunk); },
                        // Told on the launcher's thread, where the panel may be
                        // gone: only the run loop, which outlives it, is reached.
                        .onExit = [&loop = loop_, this, owner = owner_, output](ProcessExitStatus status) {
                            loop.post(owner, [this, output, status] {
                                dialog_.reset();
                                ui::OpenPanelResult result;
                                if (status.succeeded()) {
                                    result.urls = dialogPaths(*output);
                                    result.confirmed = !result.urls.empty();
                                } else if (status.terminationStatus() != 1) {
                                    logger_.error("The file dialog failed",
                                                  {{"status", static_cast<std::int64_t>(status.terminationStatus())}});
                                    fail("The file dialog (" + options_.dialogProgram.filename().string() +
                                         ") stopped with status " + std::to_string(status.terminationStatus()) +
                                         " before a file was chosen. Try again; if it fails again, install the "
                                         "desktop portal (xdg-desktop-portal-gtk), whose dialog Dravel uses first.");
                                }
                                finish(std::move(result));
                            });
                        }});
    if (!started) {
        logger_.error("No file dialog can be shown: there is no desktop portal's file chooser, and " +
                      options_.dialogProgram.string() + " could not start (" + started.error().description() + ")");
        fail("There is no desktop portal's file chooser on this desktop, and Dravel's own file dialog (" +
             options_.dialogProgram.string() + ") could not start: " + started.error().description() +
             ". Install the desktop portal (xdg-desktop-portal-gtk), or build Dravel again with ./scripts/run so "
             "that its file dialog lies beside it.");
        finish({});
        return;
    }
    dialog_ = std::move(*started);
}

void DesktopOpenPanel::fail(const std::string& reason) {
    if (options_.onFailure) options_.onFailure(reason);
}

void DesktopOpenPanel::finish(ui::OpenPanelResult result) {
    open_ = false;
    if (result.confirmed && !result.urls.empty())
        lastFolder_ = isFolder(result.urls.front()) ? result.urls.front() : result.urls.front().parent_path();
    if (auto completion = std::exchange(completion_, nullptr)) completion(std::move(result));
}

}  // namespace dravel::platform
