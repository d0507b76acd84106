#pragma once

// What the user last copied, as one short text for the prompt: the plain
// text, or a one-line description of a copied image or image file. Reads
// nothing when the copying application marked the content concealed,
// transient or generated, or a password manager put it there. Main thread.
//
// Sizes come from the images' headers alone (ImageInfo): a few KiB, never
// a decoded pixel. A copied file is read in the background, never on the
// main thread: until it has been read the clipboard gives no text, as the
// callers keep the first answer they get for a copy. What the clipboard
// gave is kept for its change count, so asking again for the same copy
// reads nothing.

#include "Dravel/context/ContextInterfaces.h"
#include "Platform/imageio/ImageInfo.h"
#include "Platform/pasteboard/Pasteboard.h"
#include "Platform/runloop/Executor.h"
#include "Platform/runloop/Lifetime.h"
#include "Platform/runloop/RunLoop.h"

#include <filesystem>

#include <string>
#include <string_view>
#include <vector>

namespace dravel {

class ClipboardContextProvider final : public ClipboardContextProviding {
public:
    // The pasteboard types whose presence keeps the clipboard out.
    static const std::vector<std::string_view>& skippedPasteboardTypes();
    // The image types in order of preference, with their labels.
    static const std::vector<std::pair<std::string_view, std::string_view>>& imageKinds();
    static constexpr std::string_view kFileURLType = platform::kPasteboardTypeFileURL;

    // Copied files are read on `background`, their descriptions handed
    // back on `loop`.
    ClipboardContextProvider(platform::Pasteboard& pasteboard, platform::RunLoop& loop, platform::Executor& background);

    std::optional<std::string> currentClipboardText() override;
    std::int64_t changeCount() const override { return pasteboard_.changeCount(); }

    // Long clipboard text shortened to the lines that share a word of three
    // or more characters with the context; the first 300 characters when
    // none does; unchanged below 4 lines or without context words.
    static std::string excerpt(std::string_view clipboardText, std::string_view contextText);

    // "Image", "Image (PNG, 1280x720 px)": the kind and the pixel size, each
    // when known.
    static std::string imageDescription(std::optional<std::string_view> kind, std::optional<std::string> size);
    // The size of an image: "<width>x<height> px" of a bitmap, else its
    // size in points rounded to whole points, "<width>x<height> pt"; none
    // when neither has both sides at least 1 (or the data is no image the
    // decoders read).
    static std::optional<std::string> sizeDescription(const platform::ImageInfo& image);
    static std::optional<std::string> sizeDescription(std::string_view imageData);

    // Every pasteboard type an image is read from: the labelled kinds first,
    // then the other formats the image decoders read.
    static const std::vector<std::string_view>& readableImageTypes();

private:
    // The label of the first image kind among the types present.
    static std::optional<std::string_view> imageKindLabel(const std::vector<std::string>& present);
    std::vector<std::string> types(const std::vector<platform::PasteboardItem>& items) const;
    std::optional<std::string> read(std::int64_t changeCount);
    std::optional<std::string> imageFileDescription(const std::vector<platform::PasteboardItem>& items,
                                                    std::int64_t changeCount);

    platform::Pasteboard& pasteboard_;
    platform::RunLoop& loop_;
    platform::Executor& background_;
    // The text of the last reading, for its change count.
    struct Reading {
        std::int64_t changeCount;
        std::optional<std::string> text;
    };
    std::optional<Reading> reading_;
    // The copied file being described, for its change count; no
    // description while it is read.
    struct FileDescription {
        std::int64_t changeCount;
        std::filesystem::path path;
        std::optional<std::string> description;
    };
    std::optional<FileDescription> file_;
    platform::Lifetime lifetime_;
};

}  // namespace dravel
