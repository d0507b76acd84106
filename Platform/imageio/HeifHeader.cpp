#include "Platform/imageio/HeifHeader.h"

#include "Platform/imageio/ByteOrder.h"

#include <cstdint>
#include <map>
#include <vector>

namespace dravel::platform {

namespace {

using byteorder::be16;
using byteorder::be32;

// A box of the file: its four-letter type and its payload (after the header).
struct Box {
    std::string_view type;
    std::string_view payload;
};

// The boxes one after another in `data`; stops at the first that does not
// fit (a file cut short keeps the boxes before it).
std::vector<Box> boxes(std::string_view data) {
    std::vector<Box> out;
    std::size_t at = 0;
    while (data.size() - at >= 8) {
        std::uint64_t size = be32(data, at);
        std::size_t header = 8;
        if (size == 1) {
            if (data.size() - at < 16) break;
            size = (std::uint64_t{be32(data, at + 8)} << 32) | be32(data, at + 12);
            header = 16;
        } else if (size == 0) {
            size = data.size() - at;
        }
        if (size < header || size > data.size() - at) break;
        out.push_back({data.substr(at + 4, 4), data.substr(at + header, static_cast<std::size_t>(size) - header)});
        at += static_cast<std::size_t>(size);
    }
    return out;
}

std::optional<Box> child(const std::vector<Box>& list, std::string_view type) {
    for (const auto& box : list)
        if (box.type == type) return box;
    return std::nullopt;
}

// The format the brands of the file-type box name; none for other files.
std::optional<std::string> format(std::string_view fileType) {
    static const std::vector<std::string_view> heic{"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"};
    bool generic = false;
    for (std::size_t at = 0; at + 4 <= fileType.size(); at += 4) {
        if (at == 4) continue;  // the minor version
        const std::string_view brand = fileType.substr(at, 4);
        for (const auto b : heic)
            if (brand == b) return std::string("heic");
        generic = generic || brand == "mif1" || brand == "msf1";
    }
    if (generic) return std::string("heif");
    return std::nullopt;
}

}  // namespace

std::optional<ImageInfo> HeifHeader::imageInfo(std::string_view data) {
    const auto top = boxes(data);
    if (top.empty() || top.front().type != "ftyp") return std::nullopt;
    auto kind = format(top.front().payload);
    if (!kind) return std::nullopt;
    const auto meta = child(top, "meta");
    // The metadata box carries a version and flags before its children.
    if (!meta || meta->payload.size() < 4) return std::nullopt;
    const auto metaBoxes = boxes(meta->payload.substr(4));

    std::optional<std::uint32_t> primary;
    if (const auto pitm = child(metaBoxes, "pitm"); pitm && pitm->payload.size() >= 6) {
        if (pitm->payload[0] == 0)
            primary = be16(pitm->payload, 4);
        else if (pitm->payload.size() >= 8)
            primary = be32(pitm->payload, 4);
    }
    const auto iprp = child(metaBoxes, "iprp");
    if (!iprp) return std::nullopt;
    const auto properties = boxes(iprp->payload);
    const auto ipco = child(properties, "ipco");
    if (!ipco) return std::nullopt;
    const auto container = boxes(ipco->payload);

    // The properties (1-based indices into the container) of the primary item.
    std::vector<std::size_t> associated;
    if (const auto ipma = child(properties, "ipma"); ipma && primary && ipma->payload.size() >= 8) {
        const std::string_view p = ipma->payload;
        const unsigned version = static_cast<unsigned char>(p[0]);
        const bool wideIndices = (static_cast<unsigned char>(p[3]) & 1) != 0;
        const std::uint32_t entries = be32(p, 4);
        std::size_t at = 8;
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::size_t idSize = version < 1 ? 2 : 4;
            if (p.size() - at < idSize + 1) break;
            const std::uint32_t item = idSize == 2 ? be16(p, at) : be32(p, at);
            at += idSize;
            const unsigned count = static_cast<unsigned char>(p[at++]);
            for (unsigned a = 0; a < count; ++a) {
                if (p.size() - at < (wideIndices ? 2u : 1u)) break;
                const std::size_t index = wideIndices ? (be16(p, at) & 0x7fff) : (static_cast<unsigned char>(p[at]) & 0x7f);
                at += wideIndices ? 2 : 1;
                if (item == *primary) associated.push_back(index);
            }
        }
    }

    std::optional<std::pair<std::uint32_t, std::uint32_t>> extents;
    bool quarterTurn = false;
    const auto consider = [&](const Box& property) {
        if (property.type == "ispe" && property.payload.size() >= 12 && !extents)
            extents = std::pair(be32(property.payload, 4), be32(property.payload, 8));
        else if (property.type == "irot" && !property.payload.empty())
            quarterTurn = (static_cast<unsigned char>(property.payload[0]) & 1) != 0;
    };
    if (!associated.empty()) {
        for (const std::size_t index : associated)
            if (index >= 1 && index <= container.size()) consider(container[index - 1]);
    } else {
        // No associations to go by: the first extents stand for the image.
        for (const auto& property : container)
            if (property.type == "ispe") {
                consider(property);
                break;
            }
    }
    if (!extents || extents->first == 0 || extents->second == 0) return std::nullopt;
    ImageInfo info{*kind, extents->first, extents->second, std::nullopt};
    if (quarterTurn) std::swap(info.pixelWidth, info.pixelHeight);
    return info;
}

}  // namespace dravel::platform
