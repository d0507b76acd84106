#include "Platform/linux/DesktopOpener.h"

#include "Platform/foundation/URL.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace dravel::platform {

namespace {

constexpr const char* kOpenURI = "org.freedesktop.portal.OpenURI";

GVariant* tokenOptions(const std::string& token) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    return g_variant_builder_end(&options);
}

}  // namespace

DesktopOpener::DesktopOpener(RunLoop& loop, DBusSession* bus, ProcessLaunching& processes, Options options,
                             Logger logger)
    : loop_(loop), processes_(processes), options_(std::move(options)), logger_(std::move(logger)) {
    owner_ = lifetime_;
    if (bus) portal_ = std::make_unique<DesktopPortal>(*bus);
}

DesktopOpener::~DesktopOpener() { lifetime_.invalidate(); }

std::optional<DesktopOpener::Kind> DesktopOpener::kindOf(const std::string& url) {
    const auto parsed = URL::parse(url, URL::Characters::lenient);
    if (!parsed) return std::nullopt;
    if ((parsed->scheme() == "http" || parsed->scheme() == "https") && !parsed->host().empty()) return Kind::web;
    if (parsed->scheme() == "file" && parsed->path().starts_with("/") &&
        (parsed->host().empty() || parsed->lowercasedHost() == "localhost"))
        return Kind::file;
    return std::nullopt;
}

bool DesktopOpener::openURL(const std::string& url) {
    const auto kind = kindOf(url);
    if (!kind) {
        const auto parsed = URL::parse(url, URL::Characters::lenient);
        logger_.notice("Only web and file addresses are opened; this one is not",
                       {{"scheme", parsed ? parsed->scheme() : std::string("(not an address)")}});
        return false;
    }
    if (*kind == Kind::file)
        return open(std::filesystem::path(URL::percentDecoded(URL::parse(url, URL::Characters::lenient)->path())));
    const auto fallback = [this, url] { openWithXdgOpen(url); };
    if (!portal_) {
        fallback();
        return true;
    }
    const std::string parent = options_.parentWindow ? options_.parentWindow() : std::string();
    openWithPortal("OpenURI", "a web address", fallback, [parent, url](const std::string& token) {
        return g_variant_new("(ss@a{sv})", parent.c_str(), url.c_str(), tokenOptions(token));
    });
    return true;
}

bool DesktopOpener::open(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return false;
    const std::string argument = path.string();
    const auto fallback = [this, argument] { openWithXdgOpen(argument); };
    // The portal takes local files as descriptors; a path-only one opens
    // nothing and reads nothing.
    const int fd = portal_ ? ::open(argument.c_str(), O_PATH | O_CLOEXEC) : -1;
    if (fd < 0) {
        fallback();
        return true;
    }
    const bool folder = std::filesystem::is_directory(status);
    const std::string parent = options_.parentWindow ? options_.parentWindow() : std::string();
    openWithPortal(folder ? "OpenDirectory" : "OpenFile", folder ? "a folder" : "a file", fallback,
                   [parent](const std::string& token) {
                       return g_variant_new("(sh@a{sv})", parent.c_str(), 0, tokenOptions(token));
                   },
                   fd);
    ::close(fd);
    return true;
}

void DesktopOpener::openWithPortal(const std::string& method, const std::string& what,
                                   const std::function<void()>& fallback,
                                   const std::function<GVariant*(const std::string& token)>& parameters, int fd) {
    portal_->request(
        kOpenURI, method, parameters,
        [this, owner = owner_, method, what, fallback](PortalResponse response) {
            if (!owner.isAlive()) return;
            switch (response.outcome) {
                case PortalResponse::Outcome::success:
                case PortalResponse::Outcome::cancelled:
                    return;
                case PortalResponse::Outcome::ended:
                    logger_.notice("The desktop portal could not open " + what + "; xdg-open is asked instead");
                    break;
                case PortalResponse::Outcome::unavailable:
                    logger_.info("No desktop portal opens " + what + " here; xdg-open is asked instead",
                                 {{"reason", response.detail}});
                    break;
            }
            fallback();
        },
        fd);
}

void DesktopOpener::openWithXdgOpen(const std::string& argument) {
    std::filesystem::path opener = options_.xdgOpen;
    if (opener.empty()) {
        const char* path = std::getenv("PATH");
        opener = findExecutableInPath("xdg-open", path ? path : "/usr/local/bin:/usr/bin:/bin").value_or("");
    }
    if (opener.empty()) {
        logger_.warning("Nothing could be opened: there is no desktop portal and no xdg-open (xdg-utils)");
        return;
    }
    ProcessRequest request{.executable = opener, .arguments = {argument}};
    auto started = processes_.launch(
        std::move(request), ProcessHandlers{.onExit = [this, owner = owner_](ProcessExitStatus status) {
            if (status.succeeded()) return;
            loop_.post(owner, [this, status] {
                logger_.warning("xdg-open could not open the address",
                                {{"status", static_cast<std::int64_t>(status.terminationStatus())}});
            });
        }});
    if (!started) logger_.warning("xdg-open could not be started: " + started.error().description());
}

}  // namespace dravel::platform
