#include "Dravel/engines/OllamaPreloadWorkController.h"

namespace dravel {

void OllamaPreloadWorkController::preload(const std::string& model, Operation operation,
                                          std::function<void()> finished) {
    if (auto found = flightsByModel_.find(model); found != flightsByModel_.end()) {
        if (finished) found->second.waiters->push_back(std::move(finished));
        return;
    }
    Flight flight{platform::Uuid::random(), std::make_shared<std::vector<std::function<void()>>>()};
    if (finished) flight.waiters->push_back(std::move(finished));
    auto id = flight.id;
    auto waiters = flight.waiters;
    flightsByModel_.emplace(model, std::move(flight));
    // The flight is stored before its operation starts.
    operation([this, owner = lifetime_.handle(), model, id, waiters] {
        if (owner.isAlive()) {
            auto entry = flightsByModel_.find(model);
            if (entry != flightsByModel_.end() && entry->second.id == id) flightsByModel_.erase(entry);
        }
        auto callbacks = std::move(*waiters);
        waiters->clear();
        for (auto& callback : callbacks) callback();
    });
}

}  // namespace dravel
