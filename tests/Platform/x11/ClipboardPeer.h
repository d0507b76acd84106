#pragma once

// Another application on the tests' display, as far as the clipboard goes:
// an X client of its own, on a thread of its own, that takes the CLIPBOARD
// selection and serves it (INCR for large data), or never answers at all,
// and converts the CLIPBOARD as a requestor would (INCR included). Its
// answers come while the test's own thread waits in the program.

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dravel::testing {

class ClipboardPeer {
public:
    struct Offer {
        std::string target;
        std::string data;
    };
    struct Received {
        std::string type;
        std::string data;
        friend bool operator==(const Received&, const Received&) = default;
    };
    // Offers larger than this go by INCR.
    static constexpr std::size_t kChunkBytes = 16 * 1024;

    ClipboardPeer();
    ~ClipboardPeer();
    ClipboardPeer(const ClipboardPeer&) = delete;
    ClipboardPeer& operator=(const ClipboardPeer&) = delete;

    bool connected() const { return connection_ && !xcb_connection_has_error(connection_); }
    // Takes the selection with these targets; `answers` false: requests are
    // read and never answered. Returns once the server has made it owner.
    void own(std::vector<Offer> offers, bool answers = true);
    // Takes the selection and sends every offer by INCR one byte at a
    // time, each `pause` after the requestor asked for the next: an owner
    // that answers every step in time and never finishes.
    void trickle(std::vector<Offer> offers, std::chrono::milliseconds pause);
    // Takes the selection again and again, every `interval`, until
    // `settle()`: an owner that churns (answering or not, as `answers`).
    void churn(std::vector<Offer> offers, std::chrono::milliseconds interval, bool answers);
    void settle();
    // How many times the owner has taken the selection while churning.
    std::size_t takes() const { return takes_; }
    // How many requests for its data the owner has seen.
    std::size_t requestsSeen() const { return requestsSeen_; }
    // How many chunks of data the owner has sent so far.
    std::size_t chunksSent() const { return chunksSent_; }
    // The selection converted to `target` (its type's name and the data);
    // none when refused or not answered within `limit`.
    std::future<std::optional<Received>> request(std::string target,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The names of the targets in the owner's answer to TARGETS.
    std::vector<std::string> targetNames(const Received& targets);

private:
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        std::string data;
        std::size_t sent = 0;
        // When a trickled transfer sends its next chunk.
        std::optional<std::chrono::steady_clock::time_point> due;
    };
    struct Pending {
        xcb_atom_t target;
        std::promise<std::optional<Received>> promise;
        std::chrono::steady_clock::time_point deadline;
        bool incremental = false;
        xcb_atom_t type = XCB_NONE;
        std::string data;
    };
    void run();
    void runOnThread(std::move_only_function<void()> work);
    void handle(const xcb_generic_event_t* event);
    void answer(const xcb_selection_request_event_t& request);
    void sendChunk(Transfer& transfer, std::size_t size);
    // Sends the trickled chunks that are due; the time until the next one.
    std::optional<std::chrono::milliseconds> sendDueChunks();
    void finish(std::optional<Received> received);
    xcb_atom_t atom(const std::string& name);
    std::string atomName(xcb_atom_t atom);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t property_ = XCB_NONE;
    int wake_ = -1;
    std::mutex mutex_;
    std::deque<std::move_only_function<void()>> work_;
    bool stopping_ = false;
    // The thread's own.
    std::vector<Offer> offers_;
    bool answers_ = true;
    std::chrono::milliseconds tricklePause_{0};
    std::chrono::milliseconds churnInterval_{0};
    std::chrono::steady_clock::time_point nextTake_;
    std::atomic<std::size_t> takes_ = 0;
    std::atomic<std::size_t> requestsSeen_ = 0;
    std::atomic<std::size_t> chunksSent_ = 0;
    std::vector<Transfer> transfers_;
    std::optional<Pending> pending_;
    std::thread thread_;
};

}  // namespace dravel::testing
