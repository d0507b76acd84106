#include "Platform/http/HTTPTypes.h"

#include <algorithm>

namespace dravel::platform {

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

HTTPHeaders::HTTPHeaders(std::initializer_list<std::pair<std::string, std::string>> fields) : fields_(fields) {}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    for (const auto& [n, v] : fields_)
        if (equalsIgnoringASCIICase(n, name)) return v;
    return std::nullopt;
}

void HTTPHeaders::set(std::string_view name, std::string_view value) {
    remove(name);
    add(name, value);
}

void HTTPHeaders::add(std::string_view name, std::string_view value) { fields_.emplace_back(name, value); }

void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const auto& field) { return equalsIgnoringASCIICase(field.first, name); });
}

std::string HTTPError::description() const {
    // A failure of the network is told in this desktop's words with the
    // transport's own reason after them: host not found, refused, timed out.
    auto withReason = [this](std::string summary) {
        return detail_.empty() ? summary + "." : summary + " (" + detail_ + ").";
    };
    switch (code_) {
        case Code::invalidURL: return "The address is not valid.";
        case Code::unsupportedURL: return "Only HTTP and HTTPS addresses are supported.";
        case Code::invalidRequest: return "The request is not valid.";
        case Code::cannotFindHost:
            return withReason("The server's name could not be found; check the network connection");
        case Code::cannotConnectToHost: return withReason("The server could not be reached");
        case Code::timedOut: return withReason("The server did not answer in time");
        case Code::secureConnectionFailed:
            return withReason("A secure (TLS) connection to the server could not be made");
        case Code::tooManyRedirects: return "The server redirected the request too many times.";
        case Code::redirectRefused:
            return withReason("The server sent the request on to an address it may not go to: only HTTPS addresses "
                              "on the Internet are followed, never this computer or the local network");
        case Code::networkConnectionLost: return withReason("The connection to the server was lost");
        case Code::badServerResponse: return "The server sent a response that could not be understood.";
        case Code::unacceptableStatus:
            return "The server answered with status " + std::to_string(statusCode_) + ".";
        case Code::responseTooLarge: return "The server sent more data than the request allows.";
        case Code::cannotWriteToFile: return "The downloaded data could not be written to the file.";
        case Code::cancelled: return "The request was cancelled.";
        case Code::unknown: break;
    }
    return "The request failed.";
}

}  // namespace dravel::platform
