#include "Dravel/models/ModelSourceProbe.h"

#include "Platform/http/RunLoopDelivery.h"

#include <charconv>

namespace dravel {
namespace {

std::optional<std::uint64_t> announcedLength(const platform::HTTPHeaders& headers) {
    auto value = headers.value("Content-Length");
    if (!value || value->empty()) return std::nullopt;
    std::uint64_t length = 0;
    auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return length;
}

}  // namespace

std::string ModelSourceProbe::failureMessage(const platform::HTTPError& error) {
    if (error.code() == platform::HTTPError::Code::unacceptableStatus)
        return "Model download failed with status code " + std::to_string(error.statusCode()) + ".";
    if (error.code() == platform::HTTPError::Code::cannotWriteToFile)
        return "The model file could not be written (the disk may be full).";
    return "Model download failed: " + error.description();
}

std::expected<ModelSource, DownloadOutcome> ModelSourceProbe::interpret(
    const std::expected<platform::HTTPResponse, platform::HTTPError>& answer) {
    if (!answer) {
        if (answer.error().code() == platform::HTTPError::Code::cancelled)
            return std::unexpected(DownloadOutcome::cancelled());
        return std::unexpected(DownloadOutcome::failed(failureMessage(answer.error())));
    }
    const platform::HTTPResponseHead& head = answer->head;
    ModelSource source;
    source.finalURL = head.url;
    if (head.isSuccess()) {
        source.validator = head.headers.value("ETag");
        if (!source.validator) source.validator = head.headers.value("Last-Modified");
        source.announcedBytes = announcedLength(head.headers);
        return source;
    }
    // A server that does not answer HEAD still names where the file is.
    if (head.statusCode == 405 || head.statusCode == 501) return source;
    return std::unexpected(
        DownloadOutcome::failed("Model download failed with status code " + std::to_string(head.statusCode) + "."));
}

void ModelSourceProbe::probe(platform::HTTPClient& http, platform::RunLoop& runLoop, const std::string& url,
                             platform::CancellationToken token, Completion completion) {
    platform::HTTPRequest head;
    head.url = url;
    head.method = "HEAD";
    head.redirectPolicy = platform::RedirectPolicy::publicHTTPS;
    head.timeout = inactivityLimit;
    head.totalTimeout = deadline;
    auto deliver = platform::onRunLoop<std::expected<platform::HTTPResponse, platform::HTTPError>>(
        runLoop, [completion = std::move(completion)](std::expected<platform::HTTPResponse, platform::HTTPError> answer) {
            completion(interpret(answer));
        });
    http.send(std::move(head), std::move(token), std::move(deliver));
}

}  // namespace dravel
