#pragma once

// Debug-mode dumps of what screen context saw: for each capture a PNG of
// the image (the redacted lines painted over) and a text file of the
// recognised text (redacted by the caller), in the log folder's
// "dravel-debug-screenshots"/<application>/, the 20 newest pairs kept, so
// that they stay with the other debug files, owner-only, and never land
// in a folder the user shares or syncs. Folders are created 0700 (a folder
// that is a symbolic link is refused) and files 0600 before the first byte
// is written. Every file-system failure is ignored.

#include "Platform/fonts/Bitmap.h"
#include "Platform/runloop/Clock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dravel {

class ScreenshotDebugDump {
public:
    static constexpr std::string_view kFolderName = "dravel-debug-screenshots";
    static constexpr std::size_t kKeptDumps = 20;
    // The files' name, from the local time of the capture, as a Linux
    // desktop names its screenshots ("2026-12-18 01-46-39"), with the
    // milliseconds that keep a second's captures apart: they sort by time
    // and need no quoting beyond their one space.
    static constexpr std::string_view kFileNamePattern = "yyyy-MM-dd HH-mm-ss.SSS";

    // `logFolder`: the program's log folder; none: nothing is ever written.
    ScreenshotDebugDump(std::optional<std::filesystem::path> logFolder, const platform::Clock& clock);

    // The application name with every scalar other than letters, digits,
    // "-" and "_" made "_", outer "_" trimmed; "unknown-app" when empty.
    static std::string debugFolderName(std::string_view applicationName);

    // Writes "<time>.png" and, only when the image was written, "<time>.txt"
    // (the time as kFileNamePattern writes it), then prunes the folder.
    void write(const platform::Bitmap& image, std::string_view text, std::string_view folderName) const;

    // Deletes the oldest PNG files (by creation time; a missing time counts
    // as the distant past) and their text files beyond the 20 newest.
    static void prune(const std::filesystem::path& folder);

private:
    std::optional<std::filesystem::path> logFolder_;
    const platform::Clock& clock_;
};

}  // namespace dravel
