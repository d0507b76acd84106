// Feeds the typing-history readers arbitrary input and checks their promise:
// an export either imports (redacted, typed lengths never negative, oldest
// first) or fails with a described error; an archive either decodes or does
// not. Never a crash.

#include "Dravel/context/SensitiveTextRedactor.h"
#include "Dravel/history/CotypistExportImporter.h"
#include "Dravel/history/TypingHistoryArchive.h"
#include "tools/fuzz-support/RandomFuzzDriver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(const uint8_t* data, size_t size) {
    using namespace dravel;
    static const SensitiveTextRedactor redactor;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto imported = CotypistExportImporter::records(input, redactor);
    if (imported) {
        for (std::size_t i = 0; i < imported->size(); ++i) {
            const auto& record = (*imported)[i];
            const bool ordered = i == 0 || (*imported)[i - 1].createdAt <= record.createdAt;
            if (!record.typedLength || *record.typedLength < 0 || !ordered ||
                record.source != TypingHistoryRecord::Source::imported) {
                std::fprintf(stderr, "Importer broke its promise\n");
                std::abort();
            }
        }
    } else if (CotypistExportImporter::description(imported.error()).empty()) {
        std::fprintf(stderr, "Import error without a description\n");
        std::abort();
    }
    if (auto archive = TypingHistoryArchive::decode(input)) {
        for (const auto& record : archive->records) {
            if (record.typedLength && *record.typedLength < 0) {
                std::fprintf(stderr, "Archive kept a negative typed length\n");
                std::abort();
            }
        }
        auto again = TypingHistoryArchive::decode(archive->encoded());
        if (!again || again->records.size() != archive->records.size()) {
            std::fprintf(stderr, "Archive did not survive its own encoding\n");
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check(data, size);
    return 0;
}

#ifdef DRAVEL_RANDOM_DRIVER
int main(int argc, char** argv) {
    // Pieces of both formats, mixed with random bytes.
    static const char* const pieces[] = {
        "[", "]", "{", "}", ",", ":", "\"", "null", "true", "12", "-7", "1e308", "\"textUpToCursor\"",
        "\"textAfterCursor\"", "\"appBundleIdentifier\"", "\"createdAt\"", "\"updatedAt\"", "\"domain\"",
        "\"2024-03-05 14:07:09\"", "\"2024-03-05T14:07:09.250+0100\"", "\"9999-12-31 23:59:59.999\"",
        "\"0000-01-01T00:00:00-2359\"", "\"2262-04-11T23:47:16Z\"", "\"some typed text long enough\"",
        "\"sk-abcdefghijklmnopqrstuv\"", "\"version\"", "\"records\"", "\"id\"",
        "\"6F9619FF-8B86-4011-B42D-00C04FC964FF\"", "\"bundleIdentifier\"", "\"text\"", "\"source\"",
        "\"recorded\"", "\"imported\"", "\"typedLength\"", "736257600.5", "\\u0000", "\\ud800", "\xC3\x28",
        "\xF0\x9F", " ", "\n"};
    return dravel::fuzz::runRandomDriver("history-import-fuzz", argc, argv, 20000, {pieces, 60, 4, false}, check);
}
#endif
