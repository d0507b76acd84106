#pragma once

#include "Dravel/focus/AXUIElement.h"
#include "Platform/runloop/Clock.h"
#include "Platform/workspace/Workspace.h"

#include <chrono>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace dravel {

// Finds the focused text field of the Codex desktop application by walking
// the tree of its focused window until a text-entry element reports focus.
// The walk is spread over several polls with a time budget per call, a
// found field is reused while it stays focused, and a fruitless walk of a
// window is not repeated for one second. A plain value, carried from poll to
// poll by its owner; main thread only.
template <typename Node>
class CodexFocusSearch {
public:
    struct Pending {
        Node node;
        long depth = 0;  // parent-to-child steps from the window
        friend bool operator==(const Pending&, const Pending&) = default;
    };
    struct Searching {
        Node window;
        std::vector<Pending> stack;  // the last element is examined next
        long visits = 0;             // examined nodes that were not the target
        friend bool operator==(const Searching&, const Searching&) = default;
    };
    struct Found {
        Node window;
        Node field;
        friend bool operator==(const Found&, const Found&) = default;
    };
    struct CoolingDown {
        Node window;
        platform::MonotonicTime retryAt;
        friend bool operator==(const CoolingDown&, const CoolingDown&) = default;
    };
    struct Inactive {
        friend bool operator==(const Inactive&, const Inactive&) = default;
    };
    using State = std::variant<Inactive, Searching, Found, CoolingDown>;

    struct Resolution {
        enum class Kind { reused, found };
        Kind kind;
        Node field;
        friend bool operator==(const Resolution&, const Resolution&) = default;
    };

    static constexpr platform::Duration stepBudget = std::chrono::milliseconds(15);
    static constexpr long maximumVisits = 2000;
    static constexpr long deepestExpandedDepth = 39;
    static constexpr platform::Duration coolDown = std::chrono::seconds(1);

    explicit CodexFocusSearch(const platform::Clock& clock) : clock_(&clock) {}

    State state = Inactive{};

    static const Node* window(const State& state) {
        if (const auto* s = std::get_if<Searching>(&state)) return &s->window;
        if (const auto* f = std::get_if<Found>(&state)) return &f->window;
        if (const auto* c = std::get_if<CoolingDown>(&state)) return &c->window;
        return nullptr;
    }

    void reset() { state = Inactive{}; }

    // `window` is the application's current focused window.
    template <typename IsSameWindow, typename IsStillFocused, typename IsTarget, typename Children>
    std::optional<Resolution> resolve(const Node& window, IsSameWindow&& isSameWindow, IsStillFocused&& isStillFocused,
                                      IsTarget&& isTarget, Children&& children) {
        const Node* current = CodexFocusSearch::window(state);
        if (current && isSameWindow(*current, window)) {
            if (std::holds_alternative<Searching>(state)) return advance(isTarget, children);
            if (const auto* found = std::get_if<Found>(&state)) {
                if (isStillFocused(found->field)) return Resolution{Resolution::Kind::reused, found->field};
            } else if (const auto* cooling = std::get_if<CoolingDown>(&state)) {
                if (clock_->now() < cooling->retryAt) return std::nullopt;
            }
        }
        Searching walk{window, {}, 0};
        walk.stack.push_back(Pending{window, 0});
        state = std::move(walk);
        return advance(isTarget, children);
    }

    // One bounded step of the walk under way.
    template <typename IsTarget, typename Children>
    std::optional<Resolution> advance(IsTarget&& isTarget, Children&& children) {
        auto* walk = std::get_if<Searching>(&state);
        if (!walk) return std::nullopt;
        const platform::MonotonicTime deadline = clock_->now() + stepBudget;
        while (!walk->stack.empty()) {
            if (walk->visits >= maximumVisits) break;
            if (!(clock_->now() < deadline)) break;
            Pending next = std::move(walk->stack.back());
            walk->stack.pop_back();
            if (isTarget(next.node)) {
                Node field = next.node;
                state = Found{std::move(walk->window), std::move(next.node)};
                return Resolution{Resolution::Kind::found, std::move(field)};
            }
            if (next.depth <= deepestExpandedDepth) {
                for (auto& child : children(next.node)) walk->stack.push_back(Pending{std::move(child), next.depth + 1});
            }
            ++walk->visits;
        }
        if (!walk->stack.empty() && walk->visits < maximumVisits) return std::nullopt;
        state = CoolingDown{std::move(walk->window), clock_->now() + coolDown};
        return std::nullopt;
    }

private:
    const platform::Clock* clock_;
};

// The tracker's Codex route: before the system-wide focused element is
// consulted, the focused text field of the frontmost Codex window is searched
// for directly.
class CodexFocusRoute {
public:
    static constexpr std::string_view codexBundleIdentifier = "com.openai.codex";
    static constexpr float messagingTimeout = 0.05f;
    using Search = CodexFocusSearch<AXUIElement>;

    CodexFocusRoute(platform::Accessibility& accessibility, const platform::Clock& clock)
        : accessibility_(accessibility), codexSearch(clock) {}

    static bool isCodex(const std::optional<std::string>& bundleIdentifier);

    // The Codex element for this poll, if any. `systemWideFocused` is the
    // system-wide focused element (absent when there is none). A `found`
    // result is the one the tracker logs as "codex-focused-descendant".
    std::optional<Search::Resolution> focusedElement(const platform::RunningApplication& frontmost,
                                                     bool captureSuppressed,
                                                     const std::optional<AXUIElement>& systemWideFocused);

private:
    platform::Accessibility& accessibility_;

public:
    Search codexSearch;
};

}  // namespace dravel
