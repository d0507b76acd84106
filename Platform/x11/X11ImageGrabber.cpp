#include "Platform/x11/X11ImageGrabber.h"

#include "Platform/x11/XcbReply.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <bit>
#include <cstring>

namespace dravel::platform::x11 {

namespace {

int shift(std::uint32_t mask) { return mask ? std::countr_zero(mask) : 0; }

}  // namespace

X11ImageGrabber::X11ImageGrabber(X11Connection& connection, bool sharedMemory) : connection_(connection) {
    if (!sharedMemory) return;
    xcb_connection_t* c = connection_.xcb();
    const auto* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (!extension || !extension->present) return;
    XcbReply<xcb_shm_query_version_reply_t> version{xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)};
    sharedMemory_ = static_cast<bool>(version);
}

X11ImageGrabber::~X11ImageGrabber() { releaseSegment(); }

void X11ImageGrabber::releaseSegment() {
    if (segment_) {
        xcb_shm_detach(connection_.xcb(), segment_);
        connection_.flush();
        segment_ = 0;
    }
    if (address_) shmdt(address_);
    address_ = nullptr;
    shmId_ = -1;
    segmentBytes_ = 0;
}

bool X11ImageGrabber::ensureSegment(std::size_t bytes) {
    if (segment_ && segmentBytes_ >= bytes) return true;
    releaseSegment();
    shmId_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shmId_ < 0) return false;
    address_ = shmat(shmId_, nullptr, 0);
    if (address_ == reinterpret_cast<void*>(-1)) {
        address_ = nullptr;
        shmctl(shmId_, IPC_RMID, nullptr);
        shmId_ = -1;
        return false;
    }
    xcb_connection_t* c = connection_.xcb();
    const std::uint32_t id = xcb_generate_id(c);
    XcbReply<xcb_generic_error_t> error{xcb_request_check(c, xcb_shm_attach_checked(c, id, static_cast<std::uint32_t>(shmId_), 0))};
    // Marked for removal now: it goes when both sides have detached, also
    // when this process dies.
    shmctl(shmId_, IPC_RMID, nullptr);
    if (error) {
        shmdt(address_);
        address_ = nullptr;
        shmId_ = -1;
        // The server cannot reach our memory (another machine, another
        // namespace): GetImage from now on.
        sharedMemory_ = false;
        return false;
    }
    segment_ = id;
    segmentBytes_ = bytes;
    return true;
}

std::optional<X11ImageGrabber::Image> X11ImageGrabber::grab(xcb_drawable_t drawable, int x, int y, int width,
                                                            int height) {
    lastShared_ = false;
    if (width <= 0 || height <= 0 || width > 0x7fff || height > 0x7fff) return std::nullopt;
    xcb_connection_t* c = connection_.xcb();
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    std::optional<Image> image;
    if (sharedMemory_ && ensureSegment(bytes)) {
        XcbReply<xcb_shm_get_image_reply_t> reply{xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, drawable, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                              static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
            nullptr)};
        if (reply) {
            image = convert(static_cast<const std::uint8_t*>(address_), std::min<std::size_t>(reply->size, bytes),
                            reply->depth, reply->visual, width, height);
            lastShared_ = image.has_value();
        }
    } else {
        XcbReply<xcb_get_image_reply_t> reply{xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), ~0u),
            nullptr)};
        if (reply)
            image = convert(xcb_get_image_data(reply.get()), static_cast<std::size_t>(xcb_get_image_data_length(reply.get())),
                            reply->depth, reply->visual, width, height);
    }
    // Events the replies brought along are handed out, not left in xcb's queue.
    connection_.flush();
    return image;
}

std::optional<X11ImageGrabber::Image> X11ImageGrabber::convert(const std::uint8_t* data, std::size_t length,
                                                               std::uint8_t depth, xcb_visualid_t visual, int width,
                                                               int height) const {
    if (depth != 24 && depth != 32) return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(connection_.xcb());
    bool thirtyTwoBits = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) thirtyTwoBits = f.data->bits_per_pixel == 32;
    if (!thirtyTwoBits) return std::nullopt;
    std::uint32_t red = 0xff0000, green = 0xff00, blue = 0xff;
    for (auto d = xcb_screen_allowed_depths_iterator(connection_.screen()); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == visual) {
                if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return std::nullopt;
                red = v.data->red_mask;
                green = v.data->green_mask;
                blue = v.data->blue_mask;
            }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (length < count * 4) return std::nullopt;
    const bool msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const std::uint32_t alphaMask = depth == 32 ? ~(red | green | blue) : 0;
    Image image{width, height, std::vector<std::uint32_t>(count)};
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t p = 0;
        std::memcpy(&p, data + i * 4, 4);
        if (msbFirst) p = std::byteswap(p);
        const std::uint32_t r = (p & red) >> shift(red), g = (p & green) >> shift(green), b = (p & blue) >> shift(blue);
        const std::uint32_t a = alphaMask ? (p & alphaMask) >> shift(alphaMask) : 0xff;
        image.pixels[i] = (a << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff);
    }
    return image;
}

}  // namespace dravel::platform::x11
