#pragma once

// How large a model file can be, and whether the models folder's disk has
// room for the rest of one: asked before a transfer starts (with the listed
// or announced size) and again with every progress report, so that a
// download never fills the disk. Room means the bytes still to come plus a
// reserve that is always left to the rest of the system.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace dravel {

class ModelDiskSpace {
public:
    // The bytes the user may still write where a path lies; none when that
    // cannot be told (then nothing is refused for room).
    using AvailableBytes = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

    // No model file is larger: the model hub keeps no single file above
    // 50 GB, and larger models come in parts.
    static constexpr std::uint64_t maximumModelBytes = std::uint64_t{64} << 30;
    // Left free for the rest of the system, whatever a download needs.
    static constexpr std::uint64_t reserveBytes = std::uint64_t{1} << 30;

    ModelDiskSpace(std::filesystem::path modelsFolder, AvailableBytes availableBytes);

    // Why no model file can have the size `bytes` (listed by the hub,
    // recorded, or announced by a server); none when it can.
    static std::optional<std::string> implausibleSize(const std::string& filename, std::int64_t bytes);

    // Why the rest of a file of `totalBytes` (none: not known) does not fit,
    // with how much room it needs; none when it fits. What `partialFile`
    // already holds on disk counts as arrived.
    std::optional<std::string> shortfall(const std::string& filename, std::optional<std::uint64_t> totalBytes,
                                         const std::filesystem::path& partialFile) const;

    // The disk space a file takes (its allocated blocks: a file written in
    // pieces at their offsets takes only what has arrived); 0 when absent.
    static std::uint64_t bytesOnDisk(const std::filesystem::path& file);
    // "1.5 GB" from 1 GiB up, "500 MB" below (binary units).
    static std::string formatted(std::uint64_t bytes);

private:
    std::filesystem::path folder_;
    AvailableBytes availableBytes_;
};

}  // namespace dravel
