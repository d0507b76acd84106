#include "tests/Platform/x11/XProbe.h"

#include "Platform/x11/XcbReply.h"

#include <poll.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace dravel::testing {

namespace {

template <typename T>
using Reply = platform::x11::XcbReply<T>;

// How long a wait lets the display stay quiet before it looks again.
constexpr std::chrono::milliseconds kQuietLook{25};

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r{
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr)};
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

XProbe::XProbe() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    sync();
}

XProbe::~XProbe() {
    if (connection_) xcb_disconnect(connection_);
}

void XProbe::sync() const {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool XProbe::exists(xcb_window_t window) const {
    Reply<xcb_get_window_attributes_reply_t> r{
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr)};
    return static_cast<bool>(r);
}

bool XProbe::isViewable(xcb_window_t window) const {
    Reply<xcb_get_window_attributes_reply_t> r{
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr)};
    return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool XProbe::isOverrideRedirect(xcb_window_t window) const {
    Reply<xcb_get_window_attributes_reply_t> r{
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr)};
    return r && r->override_redirect;
}

xcb_window_t XProbe::selectionOwner(const std::string& selection) const {
    Reply<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(selection.size()), selection.c_str()),
        nullptr)};
    if (!atom) return XCB_NONE;
    Reply<xcb_get_selection_owner_reply_t> owner{
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom->atom), nullptr)};
    return owner ? owner->owner : XCB_NONE;
}

std::optional<platform::Rect> XProbe::geometry(xcb_window_t window) const {
    Reply<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr)};
    Reply<xcb_translate_coordinates_reply_t> t{xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr)};
    if (!g || !t) return std::nullopt;
    return platform::Rect(t->dst_x, t->dst_y, g->width, g->height);
}

std::string XProbe::title(xcb_window_t window) const {
    const xcb_atom_t name = intern(connection_, "_NET_WM_NAME");
    Reply<xcb_get_property_reply_t> r{xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr)};
    if (!r) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

std::vector<std::uint32_t> XProbe::words(xcb_window_t window, const char* property) const {
    Reply<xcb_get_property_reply_t> r{xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, intern(connection_, property), XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr)};
    if (!r || r->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
    return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(r.get()) / 4);
}

xcb_atom_t XProbe::atom(const char* name) const { return intern(connection_, name); }

void XProbe::requestClose(xcb_window_t window) const {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = intern(connection_, "WM_PROTOCOLS");
    message.data.data32[0] = intern(connection_, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    sync();
}

void XProbe::configure(xcb_window_t window, platform::Rect pixels) const {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(static_cast<std::int32_t>(pixels.minX())),
                                    static_cast<std::uint32_t>(static_cast<std::int32_t>(pixels.minY())),
                                    static_cast<std::uint32_t>(pixels.width()),
                                    static_cast<std::uint32_t>(pixels.height())};
    xcb_configure_window(connection_, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    sync();
}

namespace {

std::optional<platform::ui::Bitmap> drawableImage(xcb_connection_t* c, xcb_drawable_t drawable, platform::Rect area) {
    const auto width = static_cast<std::uint16_t>(area.width()), height = static_cast<std::uint16_t>(area.height());
    Reply<xcb_get_image_reply_t> r{xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(area.minX()),
                      static_cast<std::int16_t>(area.minY()), width, height, ~0u),
        nullptr)};
    if (!r || (r->depth != 24 && r->depth != 32)) return std::nullopt;
    platform::ui::Bitmap b;
    b.width = width;
    b.height = height;
    b.pixels.resize(static_cast<std::size_t>(width) * height);
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r.get()));
    if (static_cast<std::size_t>(xcb_get_image_data_length(r.get())) < b.pixels.size() * 4) return std::nullopt;
    for (std::size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = data[i] | 0xff000000u;
    return b;
}

}  // namespace

std::optional<platform::ui::Bitmap> XProbe::image(xcb_window_t window) const {
    auto g = geometry(window);
    if (!g) return std::nullopt;
    return drawableImage(connection_, window, platform::Rect(0, 0, g->width(), g->height()));
}

std::optional<platform::ui::Bitmap> XProbe::screenImage(platform::Rect pixels) const {
    return drawableImage(connection_, root_, pixels);
}

xcb_window_t XProbe::inputFocus() const {
    Reply<xcb_get_input_focus_reply_t> r{xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)};
    return r ? r->focus : XCB_NONE;
}

xcb_window_t XProbe::focusOrRoot() const {
    const xcb_window_t focus = inputFocus();
    return focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT ? root_ : focus;
}

void XProbe::focus(xcb_window_t window) const {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    sync();
}

void XProbe::setActiveWindow(xcb_window_t window) const {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, intern(connection_, "_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    sync();
}

std::vector<xcb_window_t> XProbe::windowsOf(int pid) const {
    std::vector<xcb_window_t> out;
    const xcb_atom_t pidAtom = intern(connection_, "_NET_WM_PID");
    Reply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr)};
    if (!tree) return out;
    const auto ofProcess = [&](xcb_window_t w) {
        Reply<xcb_get_property_reply_t> r{xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
        return r && xcb_get_property_value_length(r.get()) == 4 &&
               *static_cast<const std::uint32_t*>(xcb_get_property_value(r.get())) == static_cast<std::uint32_t>(pid);
    };
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (ofProcess(children[i])) {
            out.push_back(children[i]);
            continue;
        }
        // Under a window manager a client stands in the frame it was
        // reparented into.
        Reply<xcb_query_tree_reply_t> framed{
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, children[i]), nullptr)};
        if (!framed) continue;
        const xcb_window_t* inner = xcb_query_tree_children(framed.get());
        for (int j = 0; j < xcb_query_tree_children_length(framed.get()); ++j)
            if (ofProcess(inner[j])) out.push_back(inner[j]);
    }
    return out;
}

xcb_window_t XProbe::createWindow(platform::Rect pixels) {
    const xcb_window_t w = xcb_generate_id(connection_);
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const std::uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, w, root_, static_cast<std::int16_t>(pixels.minX()),
                      static_cast<std::int16_t>(pixels.minY()), static_cast<std::uint16_t>(pixels.width()),
                      static_cast<std::uint16_t>(pixels.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection_, w);
    own_.push_back(w);
    clicks_.emplace_back(w, 0);
    sync();
    return w;
}

void XProbe::fill(xcb_window_t window, platform::Rect pixels, std::uint32_t rgb) const {
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, window, XCB_GC_FOREGROUND, &rgb);
    const xcb_rectangle_t r{static_cast<std::int16_t>(pixels.minX()), static_cast<std::int16_t>(pixels.minY()),
                            static_cast<std::uint16_t>(pixels.width()), static_cast<std::uint16_t>(pixels.height())};
    xcb_poly_fill_rectangle(connection_, window, gc, 1, &r);
    xcb_free_gc(connection_, gc);
    sync();
}

void XProbe::setTitle(xcb_window_t window, const std::string& title) const {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, intern(connection_, "_NET_WM_NAME"),
                        intern(connection_, "UTF8_STRING"), 8, static_cast<std::uint32_t>(title.size()), title.data());
    sync();
}

void XProbe::destroyWindow(xcb_window_t window) const {
    xcb_destroy_window(connection_, window);
    sync();
}

int XProbe::clicksReceived(xcb_window_t window) {
    readEvents();
    for (auto& [w, count] : clicks_)
        if (w == window) return count;
    return 0;
}

void XProbe::readEvents() {
    while (auto* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && keepMapped_) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event == root_) mapped_.push_back(map->window);
        }
        if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            for (auto& [w, count] : clicks_)
                if (w == press->event) ++count;
        }
        std::free(event);
    }
}

bool XProbe::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        readEvents();
        if (done()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return done();
        // The next event of the display (a window made, mapped, changed)
        // is the moment to look again, and at least every 25 ms: what other
        // processes hold (an application's text, a program's log, a key
        // grab) changes with no event of the display.
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), kQuietLook.count())));
    }
}

std::vector<xcb_window_t> XProbe::takeMapped(std::chrono::milliseconds limit) {
    keepMapped_ = true;
    waitUntil([&] { return !mapped_.empty(); }, limit);
    return std::exchange(mapped_, {});
}

void XProbe::moveTo(double x, double y) const {
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    sync();
}

void XProbe::press(double x, double y) const {
    moveTo(x, y);
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void XProbe::release() const {
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void XProbe::click(double x, double y) const {
    press(x, y);
    release();
}

void XProbe::wheel(double x, double y, int button, int notches) const {
    moveTo(x, y);
    for (int i = 0; i < notches; ++i) {
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
    }
    sync();
}

std::pair<xcb_keycode_t, bool> XProbe::keyFor(std::uint32_t keysym) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const auto first = setup->min_keycode;
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    Reply<xcb_get_keyboard_mapping_reply_t> map{xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, first, count), nullptr)};
    if (!map) return {0, false};
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int k = 0; k < count; ++k)
        for (int level = 0; level < std::min(per, 2); ++level)
            if (syms[k * per + level] == keysym) return {static_cast<xcb_keycode_t>(first + k), level == 1};
    return {0, false};
}

void XProbe::type(const std::string& text) const {
    // Latin-1 characters are their own keysyms.
    for (unsigned char ch : text) sendKey(ch);
    sync();
}

xcb_keycode_t XProbe::unshiftedKeycode(std::uint32_t keysym) const {
    const auto [code, shifted] = keyFor(keysym);
    return shifted ? 0 : code;
}

void XProbe::sendKeycode(xcb_keycode_t code) const {
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
}

void XProbe::sendKeycodes(const std::vector<xcb_keycode_t>& codes, std::chrono::milliseconds stall) const {
    // With the server to itself, no other client's request comes between.
    xcb_grab_server(connection_);
    for (xcb_keycode_t code : codes) {
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    if (stall > std::chrono::milliseconds(0)) {
        // Handled (and their events sent) before the stall begins.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        std::this_thread::sleep_for(stall);
    }
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
}

void XProbe::sendKeyEvents(const std::vector<std::pair<xcb_keycode_t, bool>>& events) const {
    for (const auto& [code, down] : events) {
        xcb_test_fake_input(connection_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        xcb_flush(connection_);
    }
}

void XProbe::keyDown(std::uint32_t keysym) const {
    if (const auto code = unshiftedKeycode(keysym)) {
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
}

void XProbe::keyUp(std::uint32_t keysym) const {
    if (const auto code = unshiftedKeycode(keysym)) {
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }
}

void XProbe::key(std::uint32_t keysym) const {
    sendKey(keysym);
    sync();
}

void XProbe::sendKey(std::uint32_t keysym) const {
    const auto [code, shifted] = keyFor(keysym);
    if (code == 0) return;
    const xcb_keycode_t shift = shifted ? keyFor(0xffe1).first : 0;  // Shift_L
    if (shift) xcb_test_fake_input(connection_, XCB_KEY_PRESS, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (shift) xcb_test_fake_input(connection_, XCB_KEY_RELEASE, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

bool XProbe::grabKey(std::uint32_t keysym) const {
    const auto code = keyFor(keysym).first;
    if (code == 0) return false;
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_grab_key_checked(connection_, 0, focusOrRoot(), 0, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

void XProbe::ungrabKey(std::uint32_t keysym) const {
    if (const auto code = keyFor(keysym).first) xcb_ungrab_key(connection_, code, focusOrRoot(), 0);
    sync();
}

bool XProbe::grabKeyboard(xcb_window_t window) const {
    Reply<xcb_grab_keyboard_reply_t> reply{xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr)};
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void XProbe::ungrabKeyboard() const {
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    sync();
}

int differingPixels(const platform::ui::Bitmap& shown, const platform::ui::Bitmap& expected, int tolerance) {
    if (shown.width != expected.width || shown.height != expected.height) return shown.width * shown.height + 1;
    int differing = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const std::uint32_t e = expected.at(x, y);
            if ((e >> 24) != 0xff) continue;
            const std::uint32_t s = shown.at(x, y);
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>((s >> shift) & 0xff) - static_cast<int>((e >> shift) & 0xff);
                if (d > tolerance || d < -tolerance) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return differing;
}

}  // namespace dravel::testing
