#pragma once

#include "Dravel/base/AppSurfaceClass.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel {

// Where the user is writing, rendered as one prompt line.
struct SurfaceContext {
    AppSurfaceClass surfaceClass = AppSurfaceClass::other;
    std::string applicationName;             // white-space runs collapsed, never empty
    std::optional<std::string> windowTitle;  // cleaned, at most 80 characters
    std::optional<std::string> domain;       // host of the page address
    std::optional<std::string> fieldPlaceholder;  // cleaned, at most 60 characters

    // No line for code editors and terminals; otherwise one line such as
    // "Format: email; App: Mail; Title: Weekly update."
    std::vector<std::string> promptLines() const;

    // The lower-cased host of a page address without one leading "www.".
    static std::optional<std::string> normalizedDomain(const std::optional<std::string>& address);
    // The title without control and format characters and double quotes,
    // white space collapsed, a trailing " - App" (or em/en dash) removed,
    // at most 80 characters.
    static std::optional<std::string> cleanedWindowTitle(const std::optional<std::string>& title,
                                                         const std::string& applicationName);

    friend bool operator==(const SurfaceContext&, const SurfaceContext&) = default;
};

}  // namespace dravel
