#include "Dravel/context/ScreenshotDebugDump.h"

#include "Platform/foundation/Dates.h"
#include "Platform/foundation/Folders.h"
#include "Platform/foundation/Text.h"
#include "Platform/log/LogFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <vector>

namespace dravel {

namespace fs = std::filesystem;
namespace text = platform::text;

namespace {

// The file's birth time where the file system records one, else its last
// modification (the dumps are written once); none when unreadable.
std::optional<std::int64_t> creationNanoseconds(const fs::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return std::nullopt;
    const auto& t = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

ScreenshotDebugDump::ScreenshotDebugDump(std::optional<fs::path> logFolder, const platform::Clock& clock)
    : logFolder_(std::move(logFolder)), clock_(clock) {}

std::string ScreenshotDebugDump::debugFolderName(std::string_view applicationName) {
    std::string out;
    for (const char32_t scalar : text::scalars(applicationName)) {
        if (text::contains(text::CharacterSet::alphanumerics, scalar) || scalar == U'-' || scalar == U'_')
            text::appendScalar(out, scalar);
        else
            out += '_';
    }
    const std::size_t first = out.find_first_not_of('_');
    if (first == std::string::npos) return "unknown-app";
    out = out.substr(first, out.find_last_not_of('_') - first + 1);
    return out;
}

void ScreenshotDebugDump::write(const platform::Bitmap& image, std::string_view recognized,
                                std::string_view folderName) const {
    if (!logFolder_) return;
    const fs::path folder = *logFolder_ / kFolderName / std::string(folderName);
    if (!platform::LogFolder::prepare(*logFolder_) || !platform::LogFolder::prepare(*logFolder_ / kFolderName) ||
        !platform::LogFolder::prepare(folder))
        return;
    const std::string base = platform::formatWithPattern(clock_.wallNow(), std::string(kFileNamePattern),
                                                         platform::hostTimeZoneIdentifier());
    const auto png = image.encodedPNG();
    if (!png || !platform::writeFileAtomicallyOwnerOnly(folder / (base + ".png"), *png)) return;
    (void)platform::writeFileAtomicallyOwnerOnly(folder / (base + ".txt"), recognized);
    prune(folder);
}

void ScreenshotDebugDump::prune(const fs::path& folder) {
    struct Entry {
        fs::path path;
        std::int64_t created;
    };
    std::vector<Entry> images;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (path.filename().string().starts_with('.') || path.extension() != ".png") continue;
        images.push_back({path, creationNanoseconds(path).value_or(std::numeric_limits<std::int64_t>::min())});
    }
    if (error || images.size() <= kKeptDumps) return;
    std::stable_sort(images.begin(), images.end(), [](const Entry& a, const Entry& b) { return a.created < b.created; });
    for (std::size_t i = 0; i < images.size() - kKeptDumps; ++i) {
        std::error_code ignored;
        fs::remove(images[i].path, ignored);
        fs::path textFile = images[i].path;
        textFile.replace_extension(".txt");
        fs::remove(textFile, ignored);
    }
}

}  // namespace dravel
