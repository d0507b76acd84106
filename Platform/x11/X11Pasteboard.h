#pragma once

// The general pasteboard on X11: the CLIPBOARD selection, over a connection
// of its own (its events never wait behind the windows' and a wait on it
// dispatches only its own events).
//
// Reading asks the owner for TARGETS and then for the data of each type
// X11ClipboardFormats carries (with INCR for large transfers). X converts
// selections asynchronously and this interface is synchronous, so each step
// is a bounded round trip on the main thread: the request goes out and the
// connection's socket is waited on with poll(2), together with a timer
// descriptor for the limit, dispatching the events as they come, until the
// answer is there or the limit has passed; no busy polling, nothing else of
// the program runs meanwhile. Each step has a limit of its own and the whole
// reading one overall deadline, which no step and no chunk of an incremental
// transfer passes: an owner that does not answer in time, or trickles its
// data, yields what had arrived whole by then. An answer is kept for the
// selection's owner and timestamp, as long as neither changes, so that a
// hung owner costs one wait, not one per reader; and an owner (any window
// of its client) that did not answer in time is not asked again until its
// selection has settled: unchanged, and its failure past, for a back-off
// that doubles with every further failure (from `silenceBackOff` up to
// `maximumSilenceBackOff`) and ends with an answer. Meanwhile the clipboard
// reads as empty at once, so an owner that re-takes the selection a
// thousand times a second costs one wait, not one per reading. While
// this program owns the selection, its own items are read without asking.
//
// Writing takes the ownership (with a server timestamp) and serves the items
// (X11ClipboardOwner). The change count moves once for every change of the
// owner that XFixes reports, others' and ours: our own changes count at once
// when made (their events are then passed over), others' as their events
// arrive; reading the count first makes a round trip, so that it includes
// every change the server made before the call. Main thread.

#include "Platform/pasteboard/Pasteboard.h"
#include "Platform/runloop/RunLoop.h"
#include "Platform/x11/X11ClipboardOwner.h"
#include "Platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dravel::platform::x11 {

class X11Pasteboard final : public Pasteboard {
public:
    struct Options {
        // The X display; empty: $DISPLAY.
        std::string display;
        // How long one step of a conversion may wait for the owner.
        std::chrono::milliseconds answerLimit{500};
        // How long one reading of another owner's clipboard may take as a
        // whole: the list of types, every conversion and every chunk of an
        // incremental transfer together.
        std::chrono::milliseconds readingLimit{500};
        // Larger contents are not read.
        std::size_t maximumBytes = 64 * 1024 * 1024;
        // How long an owner that did not answer is left alone at first,
        // and at most.
        std::chrono::milliseconds silenceBackOff{1000};
        std::chrono::milliseconds maximumSilenceBackOff{60000};
    };

    static std::expected<std::unique_ptr<X11Pasteboard>, std::string> open(RunLoop& loop, Options options);
    ~X11Pasteboard() override;
    X11Pasteboard(const X11Pasteboard&) = delete;
    X11Pasteboard& operator=(const X11Pasteboard&) = delete;

    std::int64_t changeCount() const override;
    std::int64_t clearContents() override;
    bool writeObjects(const std::vector<PasteboardItem>& items) override;
    std::vector<PasteboardItem> items() const override;
    std::optional<std::string> string(std::string_view type = kPasteboardTypeString) const override;

    // This program owns the clipboard.
    bool ownsClipboard() const;
    // The window that owns the selection for this program.
    xcb_window_t window() const { return window_; }

private:
    X11Pasteboard(std::unique_ptr<X11Connection> connection, const Clock& clock, Options options);
    void handle(const xcb_generic_event_t& event);
    // A round trip: every event of the server's doing before now is handled.
    xcb_window_t currentOwner() const;
    bool takeOwnership(std::vector<PasteboardItem> items);
    std::optional<xcb_timestamp_t> serverTime();
    // One conversion of the selection to `target`: its type and data.
    struct Converted {
        xcb_atom_t type = XCB_NONE;
        std::string data;
    };
    std::optional<Converted> convert(xcb_atom_t target);
    std::optional<std::string> readIncrementally(xcb_atom_t property);
    // The owner's items; `answered` false when it did not answer in time.
    std::vector<PasteboardItem> readFromOwner(bool& answered);
    // The client (X connection) a window belongs to.
    std::uint32_t clientOf(xcb_window_t window) const;
    // Whether the owner is to be left alone now, having not answered before.
    bool isSilenced(xcb_window_t owner) const;
    // Dispatches the connection's events until `done` or the answer limit.
    bool waitFor(const std::function<bool()>& done);

    std::unique_ptr<X11Connection> connection_;
    const Clock& clock_;
    Options options_;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE;
    std::uint8_t xfixesEvent_ = 0;
    std::uint64_t handlerToken_ = 0;
    std::unique_ptr<X11ClipboardOwner> owner_;
    std::int64_t changeCount_ = 0;

    // The conversion in progress.
    xcb_atom_t pendingTarget_ = XCB_NONE;
    xcb_atom_t pendingProperty_ = XCB_NONE;
    std::optional<xcb_atom_t> answeredProperty_;
    bool propertyArrived_ = false;
    std::optional<xcb_timestamp_t> stampedTime_;
    // Whether the last conversion's owner let its step's limit pass.
    bool lastConversionTimedOut_ = false;
    unsigned nextProperty_ = 0;

    // The deadline of the reading in progress (a timer descriptor; -1: no
    // reading), and whether it has passed.
    int readingTimer_ = -1;
    bool readingExpired_ = false;

    // The selection's owner and timestamp as XFixes last told them, and
    // when it last changed.
    xcb_window_t selectionOwner_ = XCB_NONE;
    xcb_timestamp_t selectionTime_ = XCB_CURRENT_TIME;
    MonotonicTime lastChange_{};

    // What was read of an owner's selection of a time.
    struct Cache {
        xcb_window_t owner;
        xcb_timestamp_t time;
        std::vector<PasteboardItem> items;
    };
    std::optional<Cache> cache_;
    // The last client that did not answer in time: since when, and for how
    // long it is left alone.
    struct Silence {
        std::uint32_t client;
        MonotonicTime since;
        Duration backOff;
    };
    std::optional<Silence> silence_;
};

}  // namespace dravel::platform::x11
