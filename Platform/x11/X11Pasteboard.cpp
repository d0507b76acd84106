#include "Platform/x11/X11Pasteboard.h"

#include "Platform/x11/X11ClipboardFormats.h"
#include "Platform/x11/XcbReply.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cerrno>

namespace dravel::platform::x11 {

namespace {

// Conversions rotate through a few properties of our window, so that the
// late answer of an owner that was given up on cannot pass for a later one.
constexpr unsigned kConversionProperties = 8;

std::string conversionProperty(unsigned index) {
    return "DRAVEL_CLIPBOARD_" + std::to_string(index % kConversionProperties);
}

}  // namespace

std::expected<std::unique_ptr<X11Pasteboard>, std::string> X11Pasteboard::open(RunLoop& loop, Options options) {
    auto connection = X11Connection::open(loop, options.display);
    if (!connection) return std::unexpected(connection.error());
    xcb_connection_t* c = (*connection)->xcb();
    const auto* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return std::unexpected(std::string("the X server lacks the XFixes extension, which tells clipboard changes"));
    XcbReply<xcb_xfixes_query_version_reply_t> version{
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr)};
    if (!version) return std::unexpected(std::string("the X server's XFixes extension does not answer"));
    return std::unique_ptr<X11Pasteboard>(
        new X11Pasteboard(std::move(*connection), loop.clock(), std::move(options)));
}

X11Pasteboard::X11Pasteboard(std::unique_ptr<X11Connection> connection, const Clock& clock, Options options)
    : connection_(std::move(connection)), clock_(clock), options_(std::move(options)) {
    xcb_connection_t* c = connection_->xcb();
    xfixesEvent_ = xcb_get_extension_data(c, &xcb_xfixes_id)->first_event;
    clipboard_ = connection_->atom("CLIPBOARD");
    // An unmapped window of our own: the owner, and the requestor whose
    // properties receive the data.
    window_ = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection_->root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_xfixes_select_selection_input(c, window_, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // Every name the event handlers look up, known before the first event.
    for (const char* name : {"TARGETS", "TIMESTAMP", "INCR", "DRAVEL_TIMESTAMP"}) connection_->atom(name);
    for (unsigned i = 0; i < kConversionProperties; ++i) connection_->atom(conversionProperty(i));
    owner_ = std::make_unique<X11ClipboardOwner>(*connection_, window_, clipboard_);
    handlerToken_ = connection_->addEventHandler([this](const xcb_generic_event_t& event) { handle(event); });
    connection_->flush();
}

X11Pasteboard::~X11Pasteboard() {
    connection_->removeEventHandler(handlerToken_);
    xcb_destroy_window(connection_->xcb(), window_);
    connection_->flush();
}

void X11Pasteboard::handle(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        if (notify.selection != clipboard_) return;
        const bool taken = notify.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER;
        selectionOwner_ = taken ? notify.owner : static_cast<xcb_window_t>(XCB_NONE);
        selectionTime_ = taken ? notify.selection_timestamp : static_cast<xcb_timestamp_t>(XCB_CURRENT_TIME);
        lastChange_ = clock_.now();
        // Our own ownerships were counted when taken.
        if (taken && notify.owner == window_) return;
        ++changeCount_;
        return;
    }
    switch (type) {
        case XCB_SELECTION_CLEAR: {
            const auto& clear = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
            if (clear.selection == clipboard_) owner_->stop();
            return;
        }
        case XCB_SELECTION_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
            if (notify.requestor == window_ && notify.selection == clipboard_ && notify.target == pendingTarget_ &&
                (notify.property == XCB_NONE || notify.property == pendingProperty_))
                answeredProperty_ = notify.property;
            return;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (notify.window == window_) {
                if (notify.atom == connection_->atom("DRAVEL_TIMESTAMP")) stampedTime_ = notify.time;
                if (notify.atom == pendingProperty_ && notify.state == XCB_PROPERTY_NEW_VALUE) propertyArrived_ = true;
                return;
            }
            break;
        }
        default:
            break;
    }
    owner_->handle(event);
}

namespace {

// A timer descriptor that fires once, `limit` from now; -1 when none could be made.
int armedTimer(std::chrono::milliseconds limit) {
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (timer < 0) return -1;
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(limit.count() / 1000);
    expiry.it_value.tv_nsec = static_cast<long>(limit.count() % 1000) * 1000000L;
    if (expiry.it_value.tv_sec == 0 && expiry.it_value.tv_nsec == 0) expiry.it_value.tv_nsec = 1;
    timerfd_settime(timer, 0, &expiry, nullptr);
    return timer;
}

}  // namespace

bool X11Pasteboard::waitFor(const std::function<bool()>& done) {
    connection_->flush();
    connection_->dispatch();
    if (done()) return true;
    if (readingExpired_) return false;
    const int timer = armedTimer(options_.answerLimit);
    if (timer < 0) return false;
    // The step's own limit, and never past the deadline of the reading it
    // belongs to: an owner that trickles its data answers every step in
    // time, and still cannot hold the main thread longer than that.
    bool expired = false;
    while (!done() && !expired && !connection_->isLost()) {
        pollfd fds[3] = {{xcb_get_file_descriptor(connection_->xcb()), POLLIN, 0},
                         {timer, POLLIN, 0},
                         {readingTimer_, POLLIN, 0}};
        if (::poll(fds, readingTimer_ >= 0 ? 3 : 2, -1) < 0 && errno != EINTR) break;
        if (readingTimer_ >= 0 && (fds[2].revents & POLLIN)) readingExpired_ = true;
        expired = readingExpired_ || (fds[1].revents & POLLIN) != 0;
        connection_->dispatch();
    }
    ::close(timer);
    return done();
}

xcb_window_t X11Pasteboard::currentOwner() const {
    xcb_connection_t* c = connection_->xcb();
    XcbReply<xcb_get_selection_owner_reply_t> reply{
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard_), nullptr)};
    // The events that came before the answer are in hand now.
    connection_->dispatch();
    return reply ? reply->owner : static_cast<xcb_window_t>(XCB_NONE);
}

std::int64_t X11Pasteboard::changeCount() const {
    currentOwner();
    return changeCount_;
}

bool X11Pasteboard::ownsClipboard() const { return currentOwner() == window_ && owner_->isServing(); }

std::optional<xcb_timestamp_t> X11Pasteboard::serverTime() {
    // An empty append to our own property: its notification carries the
    // server's time.
    stampedTime_.reset();
    const xcb_atom_t stamp = connection_->atom("DRAVEL_TIMESTAMP");
    xcb_change_property(connection_->xcb(), XCB_PROP_MODE_APPEND, window_, stamp, XCB_ATOM_INTEGER, 32, 0, nullptr);
    if (!waitFor([this] { return stampedTime_.has_value(); })) return std::nullopt;
    return stampedTime_;
}

bool X11Pasteboard::takeOwnership(std::vector<PasteboardItem> items) {
    const auto time = serverTime();
    if (!time) return false;
    xcb_set_selection_owner(connection_->xcb(), window_, clipboard_, *time);
    if (currentOwner() != window_) return false;
    owner_->serve(std::move(items), *time);
    ++changeCount_;
    return true;
}

std::int64_t X11Pasteboard::clearContents() {
    takeOwnership({});
    return changeCount_;
}

bool X11Pasteboard::writeObjects(const std::vector<PasteboardItem>& items) {
    std::vector<PasteboardItem> all;
    if (ownsClipboard()) all = owner_->items();
    all.insert(all.end(), items.begin(), items.end());
    return takeOwnership(std::move(all));
}

std::uint32_t X11Pasteboard::clientOf(xcb_window_t window) const {
    // The server hands every client the same mask; the bits above it name
    // the client.
    return window & ~xcb_get_setup(connection_->xcb())->resource_id_mask;
}

bool X11Pasteboard::isSilenced(xcb_window_t owner) const {
    if (!silence_ || silence_->client != clientOf(owner)) return false;
    const MonotonicTime now = clock_.now();
    return now - silence_->since < silence_->backOff || now - lastChange_ < silence_->backOff;
}

std::vector<PasteboardItem> X11Pasteboard::items() const {
    // Reading the shared clipboard talks to the server and may change what
    // is cached; what the object shows stays the clipboard's.
    auto& self = const_cast<X11Pasteboard&>(*this);
    const xcb_window_t owner = self.currentOwner();
    if (owner == XCB_NONE) return {};
    if (owner == window_) return owner_->items();
    // A selection taken before this program looked has no time it knows of.
    const xcb_timestamp_t time = selectionOwner_ == owner ? selectionTime_ : XCB_CURRENT_TIME;
    if (cache_ && cache_->owner == owner && cache_->time == time) return cache_->items;
    if (isSilenced(owner)) return {};
    const std::int64_t readAt = changeCount_;
    bool answered = false;
    auto read = self.readFromOwner(answered);
    const std::uint32_t client = clientOf(owner);
    if (!answered) {
        const bool again = silence_ && silence_->client == client;
        const Duration backOff =
            again ? std::min<Duration>(silence_->backOff * 2, options_.maximumSilenceBackOff) : options_.silenceBackOff;
        self.silence_ = Silence{client, clock_.now(), backOff};
    } else if (silence_ && silence_->client == client) {
        self.silence_.reset();
    }
    // A change that came in meanwhile makes what was read stale at once.
    if (changeCount_ == readAt) self.cache_ = Cache{owner, time, read};
    return read;
}

std::optional<std::string> X11Pasteboard::string(std::string_view type) const {
    for (const auto& item : items())
        if (auto data = item.data(type)) return data;
    return std::nullopt;
}

std::vector<PasteboardItem> X11Pasteboard::readFromOwner(bool& answered) {
    // One deadline for the whole reading, ended with it.
    readingTimer_ = armedTimer(options_.readingLimit);
    readingExpired_ = false;
    struct EndOfReading {
        X11Pasteboard& self;
        ~EndOfReading() {
            if (self.readingTimer_ >= 0) ::close(self.readingTimer_);
            self.readingTimer_ = -1;
            self.readingExpired_ = false;
        }
    } end{*this};
    const auto listed = convert(connection_->atom("TARGETS"));
    // No list in time: the owner did not answer. A refusal is an answer.
    answered = !readingExpired_ && (listed || !lastConversionTimedOut_);
    if (!listed || listed->type != XCB_ATOM_ATOM) return {};
    std::vector<std::string> names;
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(listed->data.data());
    xcb_connection_t* c = connection_->xcb();
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (std::size_t i = 0; i < listed->data.size() / sizeof(xcb_atom_t); ++i)
        cookies.push_back(xcb_get_atom_name(c, atoms[i]));
    for (const auto cookie : cookies) {
        XcbReply<xcb_get_atom_name_reply_t> name{xcb_get_atom_name_reply(c, cookie, nullptr)};
        if (name)
            names.emplace_back(xcb_get_atom_name_name(name.get()),
                               static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
    }
    std::vector<std::pair<X11ClipboardFormats::Reading, std::string>> answers;
    for (auto& reading : X11ClipboardFormats::readings(names)) {
        // Past the reading's deadline nothing more is asked: what arrived
        // whole stands.
        if (readingExpired_) break;
        auto converted = convert(connection_->atom(reading.target));
        if (converted) answers.emplace_back(std::move(reading), std::move(converted->data));
    }
    // An owner whose data did not come whole in time did not answer.
    if (readingExpired_ || lastConversionTimedOut_) answered = false;
    return X11ClipboardFormats::items(answers);
}

std::optional<X11Pasteboard::Converted> X11Pasteboard::convert(xcb_atom_t target) {
    xcb_connection_t* c = connection_->xcb();
    pendingTarget_ = target;
    pendingProperty_ = connection_->atom(conversionProperty(nextProperty_++));
    answeredProperty_.reset();
    xcb_delete_property(c, window_, pendingProperty_);
    xcb_convert_selection(c, window_, clipboard_, target, pendingProperty_, XCB_CURRENT_TIME);
    const bool answered = waitFor([this] { return answeredProperty_.has_value(); });
    lastConversionTimedOut_ = !answered;
    const xcb_atom_t property = pendingProperty_;
    pendingTarget_ = XCB_NONE;
    if (!answered || *answeredProperty_ == XCB_NONE) return std::nullopt;

    // One request for all of it; what exceeds the limit is not read.
    const auto words = static_cast<std::uint32_t>(options_.maximumBytes / 4);
    propertyArrived_ = false;
    XcbReply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
        c, xcb_get_property(c, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr)};
    if (!reply || reply->bytes_after > 0) return std::nullopt;
    Converted out;
    out.type = reply->type;
    if (reply->type == connection_->atom("INCR")) {
        pendingProperty_ = property;
        auto data = readIncrementally(property);
        pendingProperty_ = XCB_NONE;
        if (!data) return std::nullopt;
        out.data = std::move(*data);
        return out;
    }
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    out.data.assign(value, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    return out;
}

std::optional<std::string> X11Pasteboard::readIncrementally(xcb_atom_t property) {
    // The deletion of the INCR property (by the read above) asked for the
    // first chunk; each chunk's deletion asks for the next; an empty one ends.
    xcb_connection_t* c = connection_->xcb();
    std::string data;
    for (;;) {
        if (!waitFor([this] { return propertyArrived_; })) {
            lastConversionTimedOut_ = true;
            return std::nullopt;
        }
        propertyArrived_ = false;
        XcbReply<xcb_get_property_reply_t> chunk{xcb_get_property_reply(
            c, xcb_get_property(c, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x7fffffff / 4), nullptr)};
        if (!chunk) return std::nullopt;
        const auto length = static_cast<std::size_t>(xcb_get_property_value_length(chunk.get()));
        if (length == 0) return data;
        if (data.size() + length > options_.maximumBytes) return std::nullopt;
        data.append(static_cast<const char*>(xcb_get_property_value(chunk.get())), length);
    }
}

}  // namespace dravel::platform::x11
