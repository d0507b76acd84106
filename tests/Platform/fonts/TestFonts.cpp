#include "TestFonts.h"

#include <fcntl.h>
#include <hb.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dravel::platform::testing {

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dravel-fonts-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) path_ = made;  // mkdtemp makes it 0700
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// A format-0 naming table with Windows Unicode (UTF-16BE, en-US) records.
std::vector<std::uint8_t> nameTable(const std::vector<std::pair<std::uint16_t, std::string>>& records) {
    std::vector<std::uint8_t> strings;
    std::vector<std::uint8_t> table;
    put16(table, 0);
    put16(table, static_cast<std::uint16_t>(records.size()));
    put16(table, static_cast<std::uint16_t>(6 + 12 * records.size()));
    for (const auto& [id, text] : records) {
        const auto offset = static_cast<std::uint16_t>(strings.size());
        for (char c : text) put16(strings, static_cast<std::uint8_t>(c));  // ASCII names only
        put16(table, 3);
        put16(table, 1);
        put16(table, 0x0409);
        put16(table, id);
        put16(table, static_cast<std::uint16_t>(text.size() * 2));
        put16(table, offset);
    }
    table.insert(table.end(), strings.begin(), strings.end());
    return table;
}

}  // namespace

bool writeRenamedFont(const std::string& sourcePath, const std::filesystem::path& destination,
                      const std::string& family, const std::string& style, const std::string& postScriptName,
                      std::optional<double> revision) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(sourcePath.c_str());
    if (!blob) return false;
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);

    hb_tag_t tags[64];
    unsigned int count = 64;
    hb_face_get_table_tags(face, 0, &count, tags);
    hb_face_t* builder = hb_face_builder_create();
    for (unsigned int i = 0; i < count; ++i) {
        if (tags[i] == HB_TAG('n', 'a', 'm', 'e')) continue;
        hb_blob_t* table = hb_face_reference_table(face, tags[i]);
        if (tags[i] == HB_TAG('h', 'e', 'a', 'd') && revision) {
            // The font's revision, a 16.16 fixed-point number at offset 4.
            unsigned int length = 0;
            const char* data = hb_blob_get_data(table, &length);
            std::string head(data, length);
            const auto fixed = static_cast<std::uint32_t>(std::lround(*revision * 65536));
            for (int b = 0; b < 4 && length >= 8; ++b) head[4 + b] = static_cast<char>((fixed >> (24 - 8 * b)) & 0xff);
            hb_blob_destroy(table);
            table = hb_blob_create(head.data(), static_cast<unsigned int>(head.size()), HB_MEMORY_MODE_DUPLICATE,
                                   nullptr, nullptr);
        }
        hb_face_builder_add_table(builder, tags[i], table);
        hb_blob_destroy(table);
    }
    const auto names = nameTable({{1, family},
                                  {2, style},
                                  {3, postScriptName},
                                  {4, family + " " + style},
                                  {6, postScriptName}});
    hb_blob_t* name = hb_blob_create(reinterpret_cast<const char*>(names.data()),
                                     static_cast<unsigned int>(names.size()), HB_MEMORY_MODE_DUPLICATE, nullptr,
                                     nullptr);
    hb_face_builder_add_table(builder, HB_TAG('n', 'a', 'm', 'e'), name);
    hb_blob_destroy(name);
    hb_blob_t* built = hb_face_reference_blob(builder);
    unsigned int length = 0;
    const char* bytes = hb_blob_get_data(built, &length);

    bool ok = false;
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 && bytes && length > 0) {
        ok = ::write(fd, bytes, length) == static_cast<ssize_t>(length);
    }
    if (fd >= 0) ::close(fd);
    hb_blob_destroy(built);
    hb_face_destroy(builder);
    hb_face_destroy(face);
    return ok;
}

}  // namespace dravel::platform::testing
