#pragma once

// Reads the pixels of a rectangle of a window (or the root window) from the X
// server: through a shared-memory segment when the server offers MIT-SHM and
// can attach it (a local server), else in the GetImage reply. The segment is
// private to this user (mode 0600), kept for the next grab and grown as
// needed; a server that cannot attach it (a remote display) is asked by
// GetImage from then on. Only the 24- and 32-bit TrueColor visuals at 32 bits
// a pixel are read. Main thread.

#include "Platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace dravel::platform::x11 {

class X11ImageGrabber {
public:
    // `sharedMemory` false: always GetImage.
    X11ImageGrabber(X11Connection& connection, bool sharedMemory);
    ~X11ImageGrabber();
    X11ImageGrabber(const X11ImageGrabber&) = delete;
    X11ImageGrabber& operator=(const X11ImageGrabber&) = delete;

    // Pixels as 0xAARRGGBB, premultiplied, rows top first; the rectangle
    // must lie inside the drawable. None when the server refuses.
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;
    };
    std::optional<Image> grab(xcb_drawable_t drawable, int x, int y, int width, int height);

    // Whether the last grab went through shared memory.
    bool lastGrabUsedSharedMemory() const { return lastShared_; }

private:
    bool ensureSegment(std::size_t bytes);
    void releaseSegment();
    std::optional<Image> convert(const std::uint8_t* data, std::size_t length, std::uint8_t depth,
                                 xcb_visualid_t visual, int width, int height) const;

    X11Connection& connection_;
    bool sharedMemory_ = false;
    bool lastShared_ = false;
    std::uint32_t segment_ = 0;  // the server's id; 0: none attached
    int shmId_ = -1;
    void* address_ = nullptr;
    std::size_t segmentBytes_ = 0;
};

}  // namespace dravel::platform::x11
