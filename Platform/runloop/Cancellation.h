#pragma once

#include <atomic>
#include <memory>

namespace dravel::platform {

// A shared flag that long work (decoding, downloads, OCR) checks.
class CancellationToken {
public:
    CancellationToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    bool isCancelled() const { return flag_->load(std::memory_order_acquire); }
    void cancel() const { flag_->store(true, std::memory_order_release); }
    // A token that can never be cancelled by anyone but its holder.
    static CancellationToken none() { return CancellationToken(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace dravel::platform
