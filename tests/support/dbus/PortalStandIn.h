#pragma once

// The XDG desktop portal as the tests have it: org.freedesktop.portal.Desktop
// on a private bus with the OpenURI interface (OpenURI, OpenFile,
// OpenDirectory) and the FileChooser interface (OpenFile). Each call is
// recorded, answered with its Request object's path (from the caller's
// handle token) and then responded to on that object, as the portal does
// once the user has chosen: with the response and the files the test set.
// Either interface can be left out, as a portal without that backend would.

#include "tests/support/dbus/BusStandIn.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dravel::testing {

class PortalStandIn {
public:
    enum class Response : std::uint32_t { success = 0, cancelled = 1, ended = 2 };

    struct Opening {
        std::string method;        // "OpenURI", "OpenFile" or "OpenDirectory"
        std::string parentWindow;
        std::string uri;           // OpenURI's address
        std::string path;          // the path of the descriptor OpenFile and OpenDirectory were handed
    };
    struct Choosing {
        std::string parentWindow;
        std::string title;
        std::string acceptLabel;
        bool multiple = false;
        bool directory = false;
        std::vector<std::string> patterns;  // every glob pattern of every filter
        std::string currentFolder;
    };
    struct Options {
        bool openURI = true;
        bool fileChooser = true;
        // From 4 on, OpenFile takes the folder it starts in.
        std::uint32_t fileChooserVersion = 4;
    };

    PortalStandIn(const std::string& address, Options options);
    explicit PortalStandIn(const std::string& address) : PortalStandIn(address, Options{}) {}
    bool owned() const { return bus_->owned(); }

    // How the next file choices end: the response and the chosen files' URIs.
    void answerChoosing(Response response, std::vector<std::string> uris = {});
    // How the next openings end.
    void answerOpening(Response response);

    std::vector<Opening> openings() const;
    std::vector<Choosing> choosings() const;

private:
    GVariant* call(const BusStandIn::Call& call);
    void respond(const BusStandIn::Call& call, const std::string& token, Response response, GVariant* results);

    Options options_;
    mutable std::mutex mutex_;
    Response choosingResponse_ = Response::cancelled;
    std::vector<std::string> chosen_;
    Response openingResponse_ = Response::success;
    std::vector<Opening> openings_;
    std::vector<Choosing> choosings_;
    std::unique_ptr<BusStandIn> bus_;
};

}  // namespace dravel::testing
