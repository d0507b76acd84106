#include "Platform/linux/DesktopOpener.h"

#include "Platform/foundation/URL.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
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

bool DesktopOpener::openURL(const std::string& url, Done done) {
    const auto kind = kindOf(url);
    if (!kind) {
        const auto parsed = URL::parse(url, URL::Characters::lenient);
        logger_.notice("Only web and file addresses are opened; this one is not",
                       {{"scheme", parsed ? parsed->scheme() : std::string("(not an address)")}});
        if (done) done(std::nullopt);
        return false;
    }
    if (*kind == Kind::file)
        return open(std::filesystem::path(URL::percentDecoded(URL::parse(url, URL::Characters::lenient)->path())),
                    std::move(done));
    if (!portal_) {
        openWithXdgOpen(Subject::link, url, std::move(done));
        return true;
    }
    const std::string parent = options_.parentWindow ? options_.parentWindow() : std::string();
    openWithPortal("OpenURI", Subject::link, url, std::move(done), [parent, url](const std::string& token) {
        return g_variant_new("(ss@a{sv})", parent.c_str(), url.c_str(), tokenOptions(token));
    });
    return true;
}

bool DesktopOpener::open(const std::filesystem::path& path, Done done) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) {
        if (done) done(failure(Subject::file, path.string(), 2));
        return false;
    }
    const std::string argument = path.string();
    const Subject subject = std::filesystem::is_directory(status) ? Subject::folder : Subject::file;
    // The portal takes local files as descriptors; a path-only one opens
    // nothing and reads nothing.
    const int fd = portal_ ? ::open(argument.c_str(), O_PATH | O_CLOEXEC) : -1;
    if (fd < 0) {
        openWithXdgOpen(subject, argument, std::move(done));
        return true;
    }
    const std::string parent = options_.parentWindow ? options_.parentWindow() : std::string();
    openWithPortal(subject == Subject::folder ? "OpenDirectory" : "OpenFile", subject, argument, std::move(done),
                   [parent](const std::string& token) {
                       return g_variant_new("(sh@a{sv})", parent.c_str(), 0, tokenOptions(token));
                   },
                   fd);
    ::close(fd);
    return true;
}

void DesktopOpener::openWithPortal(const std::string& method, Subject subject, const std::string& argument, Done done,
                                   const std::function<GVariant*(const std::string& token)>& parameters, int fd) {
    const char* what = subject == Subject::link ? "a web address" : subject == Subject::folder ? "a folder" : "a file";
    portal_->request(
        kOpenURI, method, parameters,
        [this, owner = owner_, what, subject, argument, done = std::move(done)](PortalResponse response) mutable {
            if (!owner.isAlive()) return;
            switch (response.outcome) {
                case PortalResponse::Outcome::success:
                case PortalResponse::Outcome::cancelled:
                    if (done) done(std::nullopt);
                    return;
                case PortalResponse::Outcome::ended:
                    logger_.notice(std::string("The desktop portal could not open ") + what +
                                   "; xdg-open is asked instead");
                    break;
                case PortalResponse::Outcome::unavailable:
                    logger_.info(std::string("No desktop portal opens ") + what + " here; xdg-open is asked instead",
                                 {{"reason", response.detail}});
                    break;
            }
            openWithXdgOpen(subject, argument, std::move(done));
        },
        fd);
}

void DesktopOpener::openWithXdgOpen(Subject subject, const std::string& argument, Done done) {
    std::filesystem::path opener = options_.xdgOpen;
    if (opener.empty()) {
        const char* path = std::getenv("PATH");
        opener = findExecutableInPath("xdg-open", path ? path : "/usr/local/bin:/usr/bin:/bin").value_or("");
    }
    if (opener.empty()) {
        logger_.warning("Nothing could be opened: there is no desktop portal and no xdg-open (xdg-utils)");
        if (done) done(failure(subject, argument, std::nullopt));
        return;
    }
    auto shared = std::make_shared<Done>(std::move(done));
    ProcessRequest request{.executable = opener, .arguments = {argument}};
    auto started = processes_.launch(
        std::move(request),
        // The exit is told on the launcher's thread, where this opener may be
        // gone already: only the run loop, which outlives it, is reached there.
        ProcessHandlers{.onExit = [&loop = loop_, this, owner = owner_, subject, argument, shared](
                                      ProcessExitStatus status) {
            loop.post(owner, [this, subject, argument, shared, status] {
                if (status.succeeded()) {
                    if (*shared) (*shared)(std::nullopt);
                    return;
                }
                logger_.warning("xdg-open could not open the address",
                                {{"status", static_cast<std::int64_t>(status.terminationStatus())}});
                if (*shared) (*shared)(failure(subject, argument, status.terminationStatus()));
            });
        }});
    if (!started) {
        logger_.warning("xdg-open could not be started: " + started.error().description());
        if (*shared) (*shared)(failure(subject, argument, std::nullopt));
    }
}

std::string DesktopOpener::failure(Subject subject, const std::string& argument, std::optional<int> xdgOpenStatus) {
    // What opens it, and how the person names what they tried to open.
    const char* application = subject == Subject::link     ? "a web browser"
                              : subject == Subject::folder ? "a file manager"
                                                           : "an application for this kind of file";
    const std::string named = subject == Subject::link ? "The address is " + argument + "."
                                                       : "It is " + argument + ".";
    if (!xdgOpenStatus)
        return "There is no desktop portal and no xdg-open on this computer to hand it to. Install xdg-utils "
               "(sudo apt install xdg-utils) and " + std::string(application) + ", then try again. " + named;
    switch (*xdgOpenStatus) {
        case 2: return "It is not there any more. " + named;
        // xdg-open's "a required tool could not be found": nothing set up.
        case 3:
            return "No " + std::string(application).substr(std::string(application).find(' ') + 1) +
                   " is set up on this desktop. Install one, or choose the one to use in your desktop's settings, "
                   "then try again. " + named;
        default:
            return "The desktop could not open it (xdg-open stopped with status " + std::to_string(*xdgOpenStatus) +
                   "). Check that " + application + " is installed and set as the default, then try again. " + named;
    }
}

}  // namespace dravel::platform
