#include "Dravel/models/ModelDiskSpace.h"

#include <sys/stat.h>

#include <cstdio>

namespace dravel {

ModelDiskSpace::ModelDiskSpace(std::filesystem::path modelsFolder, AvailableBytes availableBytes)
    : folder_(std::move(modelsFolder)), availableBytes_(std::move(availableBytes)) {}

std::string ModelDiskSpace::formatted(std::uint64_t bytes) {
    const double x = static_cast<double>(bytes);
    char buffer[64];
    if (x / 1073741824.0 >= 1) std::snprintf(buffer, sizeof buffer, "%.1f GB", x / 1073741824.0);
    else std::snprintf(buffer, sizeof buffer, "%.0f MB", x / 1048576.0);
    return buffer;
}

std::optional<std::string> ModelDiskSpace::implausibleSize(const std::string& filename, std::int64_t bytes) {
    if (bytes < 1)
        return filename + " is said to be " + std::to_string(bytes) +
               " bytes long, which no model file can be, so it was not downloaded.";
    if (static_cast<std::uint64_t>(bytes) > maximumModelBytes)
        return filename + " is said to be " + std::to_string(bytes) + " bytes long, more than any model file (at most " +
               formatted(maximumModelBytes) + "), so it was not downloaded.";
    return std::nullopt;
}

std::uint64_t ModelDiskSpace::bytesOnDisk(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

std::optional<std::string> ModelDiskSpace::shortfall(const std::string& filename,
                                                     std::optional<std::uint64_t> totalBytes,
                                                     const std::filesystem::path& partialFile) const {
    const std::optional<std::uint64_t> available = availableBytes_ ? availableBytes_(folder_) : std::nullopt;
    if (!available) return std::nullopt;
    std::uint64_t remaining = 0;
    if (totalBytes) {
        const std::uint64_t present = bytesOnDisk(partialFile);
        remaining = *totalBytes > present ? *totalBytes - present : 0;
    }
    const std::uint64_t needed = remaining + reserveBytes;
    if (*available >= needed) return std::nullopt;
    const std::string reserve = formatted(reserveBytes);
    if (!totalBytes)
        return "The disk of the models folder is nearly full, with " + formatted(*available) + " free, so " + filename +
               " was not downloaded: a download of unknown size needs more than " + reserve +
               " free. Free some space and try again.";
    return "There is not enough free space for " + filename + ": it needs " + formatted(needed) + " (" +
           formatted(remaining) + " still to download and " + reserve + " kept free for the system), and the disk of the " +
           "models folder has " + formatted(*available) + " free. Free " + formatted(needed - *available) +
           " and try again.";
}

}  // namespace dravel
