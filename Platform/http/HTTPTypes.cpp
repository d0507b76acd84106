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
    switch (code_) {
        case Code::invalidURL: return "The address is not valid.";
        case Code::unsupportedURL: return "Only HTTP and HTTPS addresses are supported.";
        case Code::invalidRequest: return "The request is not valid.";
        case Code::cannotFindHost: return "A server with the specified host name could not be found.";
        case Code::cannotConnectToHost: return "Could not connect to the server.";
        case Code::timedOut: return "The request timed out.";
        case Code::secureConnectionFailed:
            return "A secure connection to the server could not be made (TLS failure).";
        case Code::tooManyRedirects: return "The server redirected the request too many times.";
        case Code::networkConnectionLost: return "The network connection was lost.";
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
