#include "Platform/linux/DesktopOpenPanel.h"

#include "Platform/foundation/Folders.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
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

}  // namespace

DesktopOpenPanel::DesktopOpenPanel(RunLoop& loop, DBusSession* bus, ProcessLaunching& processes, Options options,
                                   Logger logger)
    : loop_(loop), processes_(processes), options_(std::move(options)), logger_(std::move(logger)) {
    owner_ = lifetime_;
    if (bus) portal_ = std::make_unique<DesktopPortal>(*bus);
    if (options_.dialogProgram.empty()) options_.dialogProgram = ownFolder() / kDialogProgramName;
    if (options_.dataDirectories.empty()) options_.dataDirectories = Folders(ProcessInfo::current()).dataDirectories();
}

DesktopOpenPanel::~DesktopOpenPanel() {
    lifetime_.invalidate();
    // A dialog left open goes with the program.
    if (dialog_) dialog_->terminate();
}

DesktopOpenPanel::Request DesktopOpenPanel::requestFor(const ui::OpenPanelConfiguration& configuration) const {
    Request request;
    request.title = !configuration.title.empty() ? configuration.title : configuration.message;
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
        for (const auto& data : options_.dataDirectories)
            if (isFolder(data / "applications")) {
                request.folder = data / "applications";
                break;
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
    if (portal_)
        beginPortal(request);
    else
        beginDialog(request);
}

void DesktopOpenPanel::beginPortal(const Request& request) {
    const std::string parent = options_.parentWindow ? options_.parentWindow() : std::string();
    const auto parameters = [request, parent](const std::string& token) {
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
        return g_variant_new("(ss@a{sv})", parent.c_str(), request.title.c_str(), g_variant_builder_end(&options));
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

void DesktopOpenPanel::beginDialog(const Request& request) {
    const std::string parent = options_.parentWindow ? options_.parentWindow() : std::string();
    auto output = std::make_shared<std::string>();
    ProcessRequest process{.executable = options_.dialogProgram,
                           .arguments = dialogArguments(request, parent),
                           .standardOutput = ProcessStream::pipe};
    auto started = processes_.launch(
        std::move(process),
        ProcessHandlers{.onStandardOutput = [output](std::string_view chunk) { output->append(chunk); },
                        .onExit = [this, owner = owner_, output](ProcessExitStatus status) {
                            loop_.post(owner, [this, output, status] {
                                dialog_.reset();
                                ui::OpenPanelResult result;
                                if (status.succeeded()) {
                                    result.urls = dialogPaths(*output);
                                    result.confirmed = !result.urls.empty();
                                } else if (status.terminationStatus() != 1) {
                                    logger_.error("The file dialog failed",
                                                  {{"status", static_cast<std::int64_t>(status.terminationStatus())}});
                                }
                                finish(std::move(result));
                            });
                        }});
    if (!started) {
        const std::string why = "No file dialog can be shown: there is no desktop portal's file chooser, and " +
                                options_.dialogProgram.string() + " could not start (" + started.error().description() +
                                ")";
        logger_.error(why);
        std::fprintf(stderr, "Dravel: %s.\n", why.c_str());
        finish({});
        return;
    }
    dialog_ = std::move(*started);
}

void DesktopOpenPanel::finish(ui::OpenPanelResult result) {
    open_ = false;
    if (auto completion = std::exchange(completion_, nullptr)) completion(std::move(result));
}

}  // namespace dravel::platform
