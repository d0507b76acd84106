#pragma once

#include "Platform/runloop/Lifetime.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dravel::platform {

// Keeps a subscription alive; destroying it ends the subscription.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Subscription() { cancel(); }
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }

private:
    std::function<void()> cancel_;
};

// The set a service keeps its subscriptions in.
class SubscriptionSet {
public:
    void insert(Subscription subscription) { items_.push_back(std::move(subscription)); }
    SubscriptionSet& operator+=(Subscription subscription) {
        insert(std::move(subscription));
        return *this;
    }
    void clear() { items_.clear(); }
    std::size_t size() const { return items_.size(); }

private:
    std::vector<Subscription> items_;
};

namespace detail {

// Subscribers and delivery shared by the subjects below. Values are delivered
// in the order they were sent: a value sent from inside a subscriber is queued
// and delivered to everyone once the current value has reached all
// subscribers. A subscriber removed during delivery is not called again; one
// added during delivery first hears the next value.
template <typename T>
class SubscriberList {
public:
    using Handler = std::function<void(const T&)>;

    std::size_t add(Handler handler) {
        std::size_t id = nextId_++;
        entries_.push_back({id, std::make_shared<Lifetime>(), std::make_shared<Handler>(std::move(handler))});
        return id;
    }

    void remove(std::size_t id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->id == id) {
                it->subscription->invalidate();
                entries_.erase(it);
                return;
            }
        }
    }

    void deliver(const T& value) {
        pending_.push_back(value);
        if (delivering_) return;
        delivering_ = true;
        while (!pending_.empty()) {
            T current = std::move(pending_.front());
            pending_.pop_front();
            // A snapshot keeps each handler alive while it runs, even if it
            // ends its own subscription; a removed one is skipped.
            auto snapshot = entries_;
            for (auto& entry : snapshot) {
                if (entry.subscription->isAlive()) (*entry.handler)(current);
            }
        }
        delivering_ = false;
    }

    std::size_t count() const { return entries_.size(); }

private:
    struct Entry {
        std::size_t id;
        std::shared_ptr<Lifetime> subscription;  // ends when removed
        std::shared_ptr<Handler> handler;
    };
    std::vector<Entry> entries_;
    std::deque<T> pending_;
    std::size_t nextId_ = 0;
    bool delivering_ = false;
};

template <typename T>
Subscription makeSubscription(const std::shared_ptr<SubscriberList<T>>& list, std::size_t id) {
    std::weak_ptr<SubscriberList<T>> weak = list;
    return Subscription([weak, id] {
        if (auto strong = weak.lock()) strong->remove(id);
    });
}

}  // namespace detail

// An observable value, used on the main thread. A change is stored first and
// then delivered, so a subscriber that reads the value back (through `get()`
// or its owner's getter) sees the new value. Subscribing delivers the current
// value at once unless asked not to.
template <typename T>
class Published {
public:
    explicit Published(T initial = T{}) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    // Stores and delivers, even when equal to the current value.
    void set(T value) {
        value_ = std::move(value);
        subscribers_->deliver(value_);
    }
    // Stores and delivers only when different. Returns whether it changed.
    bool setIfChanged(T value) {
        if (value_ == value) return false;
        set(std::move(value));
        return true;
    }

    Subscription subscribe(std::function<void(const T&)> handler, bool deliverCurrent = true) {
        if (deliverCurrent) handler(value_);
        auto id = subscribers_->add(std::move(handler));
        return detail::makeSubscription(subscribers_, id);
    }

    std::size_t subscriberCount() const { return subscribers_->count(); }

private:
    T value_;
    std::shared_ptr<detail::SubscriberList<T>> subscribers_ = std::make_shared<detail::SubscriberList<T>>();
};

// A stream of events with no current value (key events, poll ticks).
template <typename T>
class PassthroughSubject {
public:
    PassthroughSubject() = default;
    PassthroughSubject(const PassthroughSubject&) = delete;
    PassthroughSubject& operator=(const PassthroughSubject&) = delete;

    void send(const T& value) { subscribers_->deliver(value); }
    Subscription subscribe(std::function<void(const T&)> handler) {
        auto id = subscribers_->add(std::move(handler));
        return detail::makeSubscription(subscribers_, id);
    }
    std::size_t subscriberCount() const { return subscribers_->count(); }

private:
    std::shared_ptr<detail::SubscriberList<T>> subscribers_ = std::make_shared<detail::SubscriberList<T>>();
};

// A stream that drops a value equal to the last one it passed on (Combine's
// removeDuplicates on a subject).
template <typename T>
class DistinctSubject {
public:
    void send(const T& value) {
        if (last_ && *last_ == value) return;
        last_ = value;
        subject_.send(value);
    }
    Subscription subscribe(std::function<void(const T&)> handler) { return subject_.subscribe(std::move(handler)); }
    const std::optional<T>& last() const { return last_; }

private:
    std::optional<T> last_;
    PassthroughSubject<T> subject_;
};

}  // namespace dravel::platform
