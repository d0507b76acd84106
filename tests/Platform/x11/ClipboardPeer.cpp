#include "tests/Platform/x11/ClipboardPeer.h"

#include "Platform/x11/XcbReply.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace dravel::testing {

using platform::x11::XcbReply;

ClipboardPeer::ClipboardPeer() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    clipboard_ = atom("CLIPBOARD");
    property_ = atom("PEER_DATA");
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

ClipboardPeer::~ClipboardPeer() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0) ::close(wake_);
    if (connection_) xcb_disconnect(connection_);
}

xcb_atom_t ClipboardPeer::atom(const std::string& name) {
    XcbReply<xcb_intern_atom_reply_t> r{xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr)};
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string ClipboardPeer::atomName(xcb_atom_t value) {
    XcbReply<xcb_get_atom_name_reply_t> r{xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, value), nullptr)};
    if (!r) return {};
    return std::string(xcb_get_atom_name_name(r.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(r.get())));
}

void ClipboardPeer::runOnThread(std::move_only_function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

void ClipboardPeer::trickle(std::vector<Offer> offers, std::chrono::milliseconds pause) {
    std::promise<void> done;
    auto set = done.get_future();
    runOnThread([this, pause, &done] {
        tricklePause_ = pause;
        done.set_value();
    });
    set.wait();
    own(std::move(offers));
}

void ClipboardPeer::own(std::vector<Offer> offers, bool answers) {
    std::promise<void> done;
    auto owned = done.get_future();
    runOnThread([this, offers = std::move(offers), answers, &done]() mutable {
        offers_ = std::move(offers);
        answers_ = answers;
        xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
        std::free(xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
        done.set_value();
    });
    owned.wait();
}

void ClipboardPeer::churn(std::vector<Offer> offers, std::chrono::milliseconds interval, bool answers) {
    own(std::move(offers), answers);
    std::promise<void> done;
    auto set = done.get_future();
    runOnThread([this, interval, &done] {
        churnInterval_ = interval;
        nextTake_ = std::chrono::steady_clock::now() + interval;
        done.set_value();
    });
    set.wait();
}

void ClipboardPeer::settle() {
    std::promise<void> done;
    auto set = done.get_future();
    runOnThread([this, &done] {
        churnInterval_ = std::chrono::milliseconds(0);
        done.set_value();
    });
    set.wait();
}

std::future<std::optional<ClipboardPeer::Received>> ClipboardPeer::request(std::string target,
                                                                           std::chrono::milliseconds limit) {
    std::promise<std::optional<Received>> promise;
    auto future = promise.get_future();
    runOnThread([this, target = std::move(target), limit, promise = std::move(promise)]() mutable {
        pending_.emplace(Pending{atom(target), std::move(promise), std::chrono::steady_clock::now() + limit});
        xcb_delete_property(connection_, window_, property_);
        xcb_convert_selection(connection_, window_, clipboard_, pending_->target, property_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    });
    return future;
}

std::vector<std::string> ClipboardPeer::targetNames(const Received& targets) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i + 4 <= targets.data.size(); i += 4) {
        xcb_atom_t a = 0;
        std::memcpy(&a, targets.data.data() + i, 4);
        names.push_back(atomName(a));
    }
    return names;
}

void ClipboardPeer::finish(std::optional<Received> received) {
    pending_->promise.set_value(std::move(received));
    pending_.reset();
}

void ClipboardPeer::run() {
    for (;;) {
        std::deque<std::move_only_function<void()>> work;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            work.swap(work_);
        }
        for (auto& w : work) w();
        while (auto* event = xcb_poll_for_event(connection_)) {
            handle(event);
            std::free(event);
        }
        auto nextChunk = sendDueChunks();
        if (churnInterval_.count() > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= nextTake_) {
                xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
                ++takes_;
                nextTake_ = now + churnInterval_;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTake_ - now);
            nextChunk = nextChunk ? std::min(*nextChunk, left) : left;
        }
        xcb_flush(connection_);
        int timeout = nextChunk ? static_cast<int>(nextChunk->count()) : -1;
        if (pending_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending_->deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                finish(std::nullopt);
                continue;
            }
            timeout = timeout < 0 ? static_cast<int>(left.count()) : std::min(timeout, static_cast<int>(left.count()));
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}};
        ::poll(fds, 2, timeout);
        std::uint64_t count = 0;
        (void)!::read(wake_, &count, sizeof count);
    }
    if (pending_) finish(std::nullopt);
}

void ClipboardPeer::handle(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            ++requestsSeen_;
            if (answers_) answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event));
            break;
        case XCB_SELECTION_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
            if (!pending_ || notify->target != pending_->target) break;
            if (notify->property == XCB_NONE) {
                finish(std::nullopt);
                break;
            }
            XcbReply<xcb_get_property_reply_t> r{xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 28),
                nullptr)};
            if (!r) {
                finish(std::nullopt);
            } else if (r->type == atom("INCR")) {
                pending_->incremental = true;
            } else {
                finish(Received{atomName(r->type),
                                std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                                            static_cast<std::size_t>(xcb_get_property_value_length(r.get())))});
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (notify->state == XCB_PROPERTY_NEW_VALUE && notify->window == window_ && notify->atom == property_ &&
                pending_ && pending_->incremental) {
                XcbReply<xcb_get_property_reply_t> r{xcb_get_property_reply(
                    connection_,
                    xcb_get_property(connection_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 28), nullptr)};
                if (!r) {
                    finish(std::nullopt);
                    break;
                }
                const auto length = static_cast<std::size_t>(xcb_get_property_value_length(r.get()));
                pending_->type = r->type;
                if (length == 0) {
                    finish(Received{atomName(pending_->type), std::move(pending_->data)});
                } else {
                    pending_->data.append(static_cast<const char*>(xcb_get_property_value(r.get())), length);
                }
            } else if (notify->state == XCB_PROPERTY_DELETE) {
                auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
                    return t.requestor == notify->window && t.property == notify->atom;
                });
                if (it == transfers_.end()) break;
                if (tricklePause_.count() > 0) {
                    it->due = std::chrono::steady_clock::now() + tricklePause_;
                    break;
                }
                const std::size_t length = std::min(kChunkBytes, it->data.size() - it->sent);
                sendChunk(*it, length);
                if (length == 0) transfers_.erase(it);
            }
            break;
        }
        default:
            break;
    }
}

void ClipboardPeer::sendChunk(Transfer& transfer, std::size_t size) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, transfer.type, 8,
                        static_cast<std::uint32_t>(size), transfer.data.data() + transfer.sent);
    transfer.sent += size;
    ++chunksSent_;
}

std::optional<std::chrono::milliseconds> ClipboardPeer::sendDueChunks() {
    std::optional<std::chrono::milliseconds> next;
    const auto now = std::chrono::steady_clock::now();
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        if (!it->due) {
            ++it;
            continue;
        }
        if (*it->due > now) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*it->due - now) +
                              std::chrono::milliseconds(1);
            next = next ? std::min(*next, left) : left;
            ++it;
            continue;
        }
        it->due.reset();
        const std::size_t length = std::min<std::size_t>(1, it->data.size() - it->sent);
        sendChunk(*it, length);
        it = length == 0 ? transfers_.erase(it) : std::next(it);
    }
    return next;
}

void ClipboardPeer::answer(const xcb_selection_request_event_t& request) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = XCB_NONE;
    if (request.target == atom("TARGETS")) {
        std::vector<xcb_atom_t> list{atom("TARGETS")};
        for (const auto& offer : offers_) list.push_back(atom(offer.target));
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(list.size()), list.data());
        notify.property = request.property;
    } else {
        for (const auto& offer : offers_) {
            if (atom(offer.target) != request.target) continue;
            if (offer.data.size() > kChunkBytes || tricklePause_.count() > 0) {
                const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(connection_, request.requestor, XCB_CW_EVENT_MASK, &mask);
                const auto size = static_cast<std::uint32_t>(offer.data.size());
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                    atom("INCR"), 32, 1, &size);
                transfers_.push_back({request.requestor, request.property, request.target, offer.data});
            } else {
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                                    request.target, 8, static_cast<std::uint32_t>(offer.data.size()),
                                    offer.data.data());
            }
            notify.property = request.property;
            break;
        }
    }
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(connection_);
}

}  // namespace dravel::testing
