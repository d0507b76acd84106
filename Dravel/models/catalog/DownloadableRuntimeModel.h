#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravel {

// One model file that can be downloaded: a catalogue entry or a file found on
// the model hub. Its identity is the download address.
struct DownloadableRuntimeModel {
    std::string filename;
    std::string displayName;
    std::string downloadURL;
    double approximateSizeInGigabytes = 0;
    std::optional<std::int64_t> expectedSizeBytes;
    std::optional<std::string> sha256;

    const std::string& id() const { return downloadURL; }
    friend bool operator==(const DownloadableRuntimeModel&, const DownloadableRuntimeModel&) = default;

    // The model hub's web origin, with a trailing slash.
    static constexpr std::string_view modelHubBaseURL = "https://huggingface.co/";
    // The account that publishes the catalogue's repositories.
    static constexpr std::string_view catalogueAccount = "mradermacher";

    // The four recommended models, smallest first; built once.
    static const std::vector<DownloadableRuntimeModel>& catalog();
    // base + repository + "/resolve/main/" + filename + "?download=true".
    static std::string modelHubURL(std::string_view repository, std::string_view filename,
                                   std::string_view base = modelHubBaseURL);
    // The product name of a catalogue file name; any other name unchanged.
    static std::string displayNameForFilename(const std::string& filename);
};

}  // namespace dravel
