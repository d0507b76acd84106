#pragma once

#include "Platform/ui/Node.h"

#include <functional>
#include <span>
#include <string>

namespace dravel::platform {
struct BundleInfo;
}

namespace dravel {

// One acknowledged project: its name, a one-paragraph summary that names
// its licence, and the address of its page.
struct AcknowledgementEntry {
    std::string name;
    std::string summary;
    std::string url;
    const std::string& id() const { return name; }
};

// The row of one entry: the name with a link symbol to its page (left out
// when the address does not parse) over the wrapping summary.
struct AcknowledgementRow {
    AcknowledgementEntry entry;
    platform::ui::Node body() const;
};

// The sheet of the About pane: the program, its source and licence, and the
// projects it ships with, each under its own licence. "Done" (Return)
// closes it through `onClose`.
struct AcknowledgementsView {
    static constexpr double width = 520;
    static constexpr double height = 460;
    static constexpr const char* licenseNote =
        "Each project ships under its own license; see the linked repository for the verbatim text.";
    // The file of license texts beside the program's resources.
    static constexpr const char* thirdPartyNoticesFile = "THIRD-PARTY-NOTICES.txt";

    std::function<void()> onClose;

    platform::ui::Node body() const;

    static std::span<const AcknowledgementEntry> entries();
    // Where this build's source is: the folder it was built from while that
    // folder holds it, else the project's repository.
    static std::string thisBuildsSource(const platform::BundleInfo& bundle);
    // True when the text is a non-empty address that parses as a URL.
    static bool isLinkable(const std::string& url);
};

}  // namespace dravel
