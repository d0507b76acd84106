#pragma once

#include "Platform/runloop/Published.h"
#include "Platform/ui/Environment.h"
#include "Platform/ui/Node.h"
#include "Platform/ui/Transaction.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace dravel::platform::ui {

class UIRuntime;
class Window;
class ViewHost;

// Lets values that outlive a host (state captured by a closure) know it is gone.
struct HostLink {
    ViewHost* host = nullptr;
};

struct StateBoxBase {
    virtual ~StateBoxBase() = default;
    std::shared_ptr<HostLink> link;
    std::uint64_t owner = 0;
    void changed() const;
};

template <typename T>
struct StateBox final : StateBoxBase {
    T value;
    explicit StateBox(T v) : value(std::move(v)) {}
};

// A view's own value. Reading gives the stored value; writing stores it and
// re-evaluates the view (on the run loop, coalesced) when it changed.
template <typename T>
class State {
public:
    State() = default;
    explicit State(std::shared_ptr<StateBox<T>> box) : box_(std::move(box)) {}

    const T& get() const { return box_->value; }
    const T& operator*() const { return box_->value; }
    const T* operator->() const { return &box_->value; }
    void set(T value) const {
        if constexpr (std::equality_comparable<T>) {
            if (box_->value == value) return;
        }
        box_->value = std::move(value);
        box_->changed();
    }
    Binding<T> binding() const {
        auto box = box_;
        return {[box] { return box->value; }, [s = *this](const T& v) { s.set(v); }};
    }

private:
    std::shared_ptr<StateBox<T>> box_;
};

struct ComponentRecord;

// What a view's body works with: its state, its models, the observable values
// it reads, the environment and the time facilities.
class ViewContext {
public:
    ViewContext(ViewHost& host, ComponentRecord& record) : host_(host), record_(record) {}

    // State kept under `name` for as long as this view's identity lasts.
    template <typename T>
    State<T> state(std::string_view name, T initial) {
        auto& slot = slot_(name, typeid(State<T>));
        if (!slot) {
            auto box = std::make_shared<StateBox<T>>(std::move(initial));
            box->link = link_();
            box->owner = identity_();
            slot = box;
        }
        return State<T>(std::static_pointer_cast<StateBox<T>>(slot));
    }

    // A model the view owns: made once by `factory`, kept for the view's lifetime.
    template <typename T, typename F>
    T& model(std::string_view name, F&& factory) {
        auto& slot = slot_(name, typeid(T));
        if (!slot) slot = std::shared_ptr<T>(factory());
        return *std::static_pointer_cast<T>(slot);
    }

    // Reads an observable value and re-evaluates this view when it changes.
    template <typename T>
    const T& read(Published<T>& published) {
        if (!observe_(&published)) {
            auto link = link_();
            auto id = identity_();
            addObservation_(&published, published.subscribe(
                                            [link, id](const T&) {
                                                if (link->host) invalidate_(*link->host, id);
                                            },
                                            false));
        }
        return published.get();
    }
    // Re-evaluates this view whenever `subject` sends.
    template <typename T>
    void observe(PassthroughSubject<T>& subject) {
        if (!observe_(&subject)) {
            auto link = link_();
            auto id = identity_();
            addObservation_(&subject, subject.subscribe([link, id](const T&) {
                if (link->host) invalidate_(*link->host, id);
            }));
        }
    }

    const EnvironmentValues& environment() const;
    UIRuntime& runtime() const;
    Window* window() const;
    // Runs `changes` inside an animated transaction.
    void withAnimation(const Animation& animation, const std::function<void()>& changes) const;
    // Scrolls the scroll view around the view with `id(_:)`/for-each key `id`.
    void scrollTo(const AnyValue& id, UnitPoint anchor = UnitPoint::center()) const;
    // Closes the window (or sheet) hosting this view.
    void dismiss() const;
    // The same, as an action that buttons can keep.
    std::function<void()> dismissAction() const;
    // Re-evaluates this view on the next turn of the run loop.
    void invalidate() const;
    std::uint64_t identity() const { return identity_(); }

private:
    std::shared_ptr<void>& slot_(std::string_view name, const std::type_info& type);
    std::shared_ptr<HostLink> link_() const;
    std::uint64_t identity_() const;
    bool observe_(const void* source);
    void addObservation_(const void* source, Subscription subscription);
    static void invalidate_(ViewHost& host, std::uint64_t identity);

    ViewHost& host_;
    ComponentRecord& record_;
};

class TextMeasurer;

// Evaluates one tree of views for a window: expands views into nodes, keeps
// their state by identity, re-evaluates the views whose inputs changed
// (coalesced on the run loop), runs appear/disappear/change/task lifecycles,
// records animated transactions and lays the tree out.
class ViewHost {
public:
    ViewHost(UIRuntime& runtime, Window* window, Node root);
    ~ViewHost();
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    UIRuntime& runtime() const { return runtime_; }
    Window* window() const { return window_; }
    const Node& root() const { return tree_; }

    // Replaces the root view; state of views whose identity stays is kept.
    void setRoot(Node root);
    // Re-evaluates the view with this identity on the next turn of the run loop.
    void invalidate(std::uint64_t componentIdentity);
    // Re-evaluates everything (the environment changed).
    void invalidateAll();
    // Applies the pending re-evaluations now (normally run from the run loop).
    void flush();
    bool hasPendingWork() const { return scheduled_; }
    // Runs every disappear action and cancels every task (the window closes).
    void unmount();
    // Tells the views that watch their frame on screen where they are now
    // (after the window moved or was laid out again).
    void reportFrames();

    // Lays the tree out in `size` (a missing dimension is sized to fit).
    Size layout(std::optional<double> width, std::optional<double> height);
    Size lastLayoutSize() const { return layoutSize_; }

    // Looks nodes up in the current tree.
    const Node* node(std::uint64_t identity) const;
    Node* mutableNode(std::uint64_t identity);
    std::uint64_t parentOf(std::uint64_t identity) const;
    template <typename F>
    void forEachNode(F&& f) const {
        walkConst(tree_, f);
    }

    // Interaction state, used by the inspector.
    void setScrollOffset(std::uint64_t scrollIdentity, Point offset);
    void scrollTo(const AnyValue& id, UnitPoint anchor);
    bool isHovered(std::uint64_t identity) const;
    void setHovered(std::uint64_t identity, bool hovered);
    // The control with the keyboard focus, while the tree still holds it as
    // it was when it took the focus: a re-evaluation that removes, disables
    // or hides it, or puts another control at its identity, ends the focus.
    std::optional<std::uint64_t> focusedControl() const;
    // Whether the focused control shows its focus ring (the keyboard moved
    // the focus there, or it takes typing).
    bool showsFocusRing() const { return focus_ && focus_->ringVisible; }
    void setFocusedControl(std::optional<std::uint64_t> identity, bool ringVisible);
    // Whether the focused text field's whole text is selected (Select All),
    // as long as the text still reads as it did then; typing replaces it.
    bool selectsAllText() const;
    void setSelectsAllText(bool selected);

    // How often a view type's body ran, and how often the tree was laid out.
    int bodyEvaluations(std::string_view typeName) const;
    std::uint64_t revision() const { return revision_; }
    std::size_t liveStateCount() const;
    std::size_t runningTaskCount() const;

private:
    friend class ViewContext;
    struct NodeRecord;

    void evaluateAll();
    void expand(Node& n, std::uint64_t parent, std::size_t index, const EnvironmentValues& env,
                const Resolved& inherited, int depth);
    void expandComponent(Node& n, const EnvironmentValues& env, const Resolved& resolved, int depth);
    void reevaluate(std::uint64_t identity);
    void commit();
    void walkCommit(Node& n, std::uint64_t parent, bool parentIsNew);
    void retire(Node&& subtree);
    void index(Node& n, std::uint64_t parent);
    void unindex(const Node& n);
    void applyPendingScroll();
    void scheduleFlush();
    void recordChange(TransactionChange::Kind kind, const Node& n, const std::optional<Transition>& t);
    // Whether `identity` is `ancestor` or lies below it.
    bool isWithin(std::uint64_t identity, std::uint64_t ancestor) const;
    // Ends the focus of a control that is no longer the one focused.
    void validateFocus();
    template <typename F>
    static void walkConst(const Node& n, F& f) {
        f(n);
        for (const auto& m : n.modifiers) {
            if (auto* b = std::get_if<mod::Background>(&m)) walkConst(*b->node, f);
            else if (auto* o = std::get_if<mod::Overlay>(&m)) walkConst(*o->node, f);
        }
        for (const auto& c : n.children) walkConst(c, f);
    }

    UIRuntime& runtime_;
    Window* window_;
    std::shared_ptr<HostLink> link_;
    Node template_;
    Node tree_;
    std::unordered_map<std::uint64_t, std::unique_ptr<ComponentRecord>> components_;
    std::unordered_map<std::uint64_t, std::unique_ptr<NodeRecord>> records_;
    std::unordered_map<std::uint64_t, Node*> index_;
    std::unordered_map<std::uint64_t, std::uint64_t> parents_;
    std::unordered_map<std::string, int> evaluations_;
    std::vector<std::uint64_t> dirty_;
    std::vector<Node> retired_;
    std::vector<std::function<void()>> queued_;
    std::optional<Animation> pendingAnimation_;
    std::optional<TransactionRecord> openTransaction_;
    // The transaction of a value-driven animation in this commit and the
    // node it belongs to.
    std::optional<TransactionRecord> scopedTransaction_;
    // The animation each view was invalidated under, until it is evaluated.
    std::unordered_map<std::uint64_t, Animation> componentAnimations_;
    std::uint64_t scopedTransactionRoot_ = 0;
    std::optional<std::pair<AnyValue, UnitPoint>> pendingScroll_;
    struct FocusRecord {
        std::uint64_t identity = 0;
        std::uint64_t fingerprint = 0;
        bool ringVisible = false;
        // The text that Select All selected, while it stays selected.
        std::optional<std::string> selectedText;
    };
    std::optional<FocusRecord> focus_;
    std::uint64_t stamp_ = 0;
    std::uint64_t revision_ = 0;
    Size layoutSize_;
    bool dirtyAll_ = true;
    bool scheduled_ = false;
    bool flushing_ = false;
};

}  // namespace dravel::platform::ui
