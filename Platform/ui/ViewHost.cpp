#include "Platform/ui/ViewHost.h"

#include "Platform/ui/FocusOrder.h"
#include "Platform/ui/Layout.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/Window.h"

#include <algorithm>

namespace dravel::platform::ui {

struct ComponentRecord {
    std::uint64_t identity = 0;
    int depth = 0;
    std::string typeName;
    EnvironmentValues env;
    Resolved resolved;
    std::unordered_map<std::uint64_t, std::shared_ptr<void>> slots;
    struct Observation {
        const void* source;
        Subscription subscription;
        bool seen;
    };
    std::vector<Observation> observations;
    bool dirty = false;
};

struct ViewHost::NodeRecord {
    std::uint64_t stamp = 0;
    struct TaskSlot {
        AnyValue id;
        std::shared_ptr<TaskState> state;
    };
    std::vector<TaskSlot> tasks;
    std::vector<AnyValue> changeValues;
    std::vector<AnyValue> animationValues;
    Rect lastScreenFrame = Rect::null();
    Point scrollOffset;
    bool hovered = false;
    bool disappeared = false;
    std::shared_ptr<Node> sheetContent;
    std::unique_ptr<Window> sheet;
    Subscription sheetClose;

    ~NodeRecord() {
        for (auto& t : tasks) t.state->cancel();
        sheetClose.cancel();
        if (sheet) sheet->close();
    }
};

void StateBoxBase::changed() const {
    if (link && link->host) link->host->invalidate(owner);
}

// ViewContext

std::shared_ptr<void>& ViewContext::slot_(std::string_view name, const std::type_info& type) {
    std::uint64_t key = mixIdentity(std::hash<std::string_view>{}(name), type.hash_code());
    return record_.slots[key];
}
std::shared_ptr<HostLink> ViewContext::link_() const { return host_.link_; }
std::uint64_t ViewContext::identity_() const { return record_.identity; }
bool ViewContext::observe_(const void* source) {
    for (auto& o : record_.observations) {
        if (o.source == source) {
            o.seen = true;
            return true;
        }
    }
    return false;
}
void ViewContext::addObservation_(const void* source, Subscription subscription) {
    record_.observations.push_back({source, std::move(subscription), true});
}
void ViewContext::invalidate_(ViewHost& host, std::uint64_t identity) { host.invalidate(identity); }
const EnvironmentValues& ViewContext::environment() const { return record_.env; }
UIRuntime& ViewContext::runtime() const { return host_.runtime_; }
Window* ViewContext::window() const { return host_.window_; }
void ViewContext::withAnimation(const Animation& a, const std::function<void()>& changes) const {
    host_.runtime_.withAnimation(a, changes);
}
void ViewContext::scrollTo(const AnyValue& id, UnitPoint anchor) const { host_.scrollTo(id, anchor); }
void ViewContext::invalidate() const { host_.invalidate(record_.identity); }
void ViewContext::dismiss() const { dismissAction()(); }
std::function<void()> ViewContext::dismissAction() const {
    auto link = host_.link_;
    RunLoop* loop = &host_.runtime_.runLoop();
    return [link, loop] {
        loop->post([link] {
            if (link->host && link->host->window()) link->host->window()->close();
        });
    };
}

// ViewHost

ViewHost::ViewHost(UIRuntime& runtime, Window* window, Node root)
    : runtime_(runtime), window_(window), link_(std::make_shared<HostLink>()), template_(std::move(root)) {
    link_->host = this;
    runtime_.addHost(this);
}

ViewHost::~ViewHost() {
    link_->host = nullptr;
    runtime_.removeHost(this);
    records_.clear();
    components_.clear();
}

void ViewHost::setRoot(Node root) {
    template_ = std::move(root);
    dirtyAll_ = true;
    scheduleFlush();
}

void ViewHost::invalidate(std::uint64_t identity) {
    auto it = components_.find(identity);
    if (it == components_.end()) return;
    if (!it->second->dirty) {
        it->second->dirty = true;
        dirty_.push_back(identity);
    }
    if (runtime_.currentAnimation()) {
        pendingAnimation_ = runtime_.currentAnimation();
        componentAnimations_[identity] = *runtime_.currentAnimation();
    }
    scheduleFlush();
}

void ViewHost::invalidateAll() {
    dirtyAll_ = true;
    if (runtime_.currentAnimation()) pendingAnimation_ = runtime_.currentAnimation();
    scheduleFlush();
}

void ViewHost::scheduleFlush() {
    if (scheduled_) return;
    scheduled_ = true;
    auto link = link_;
    runtime_.runLoop().post([link] {
        if (link->host && link->host->scheduled_) link->host->flush();
    });
}

void ViewHost::flush() {
    if (flushing_) return;
    scheduled_ = false;
    flushing_ = true;
    if (pendingAnimation_) {
        openTransaction_ = TransactionRecord{};
        openTransaction_->animation = *pendingAnimation_;
        openTransaction_->window = window_ ? window_->title() : std::string();
        pendingAnimation_.reset();
    }
    if (dirtyAll_) {
        dirtyAll_ = false;
        for (auto id : dirty_)
            if (auto it = components_.find(id); it != components_.end()) it->second->dirty = false;
        dirty_.clear();
        evaluateAll();
    } else if (!dirty_.empty()) {
        auto ids = std::move(dirty_);
        dirty_.clear();
        std::sort(ids.begin(), ids.end(), [this](std::uint64_t a, std::uint64_t b) {
            auto ia = components_.find(a), ib = components_.find(b);
            int da = ia == components_.end() ? 0 : ia->second->depth;
            int db = ib == components_.end() ? 0 : ib->second->depth;
            return da < db;
        });
        for (auto id : ids) {
            auto it = components_.find(id);
            if (it != components_.end() && it->second->dirty) reevaluate(id);
        }
    }
    componentAnimations_.clear();
    commit();
    if (openTransaction_) {
        if (!openTransaction_->changes.empty()) runtime_.addTransaction(std::move(*openTransaction_));
        openTransaction_.reset();
    }
    flushing_ = false;
    auto actions = std::move(queued_);
    queued_.clear();
    for (auto& a : actions)
        if (a) a();
}

void ViewHost::evaluateAll() {
    if (tree_.kind != NodeKind::empty || !tree_.children.empty()) {
        unindex(tree_);
        retire(std::move(tree_));
    }
    tree_ = template_;
    Resolved r;
    r.scheme = runtime_.environment().colorScheme;
    expand(tree_, 0, 0, runtime_.environment(), r, 0);
}

void ViewHost::reevaluate(std::uint64_t identity) {
    auto it = index_.find(identity);
    auto rec = components_.find(identity);
    if (it == index_.end() || rec == components_.end()) return;
    Node& n = *it->second;
    // A view whose own state changed in an animated transaction is one of
    // that transaction's changes, though nothing enters or leaves; views
    // changed under different animations in one turn keep their own.
    if (auto anim = componentAnimations_.find(identity); anim != componentAnimations_.end()) {
        if (openTransaction_ && !(openTransaction_->animation == anim->second)) {
            std::optional<TransactionRecord> own = TransactionRecord{};
            own->animation = anim->second;
            own->window = window_ ? window_->title() : std::string();
            std::swap(own, openTransaction_);
            recordChange(TransactionChange::Kind::updated, n, std::nullopt);
            std::swap(own, openTransaction_);
            runtime_.addTransaction(std::move(*own));
        } else {
            recordChange(TransactionChange::Kind::updated, n, std::nullopt);
        }
        componentAnimations_.erase(anim);
    }
    for (auto& c : n.children) {
        unindex(c);
        retire(std::move(c));
    }
    n.children.clear();
    // The stored copies stay valid while the body runs.
    EnvironmentValues env = rec->second->env;
    Resolved resolved = rec->second->resolved;
    expandComponent(n, env, resolved, rec->second->depth);
}

void ViewHost::retire(Node&& subtree) { retired_.push_back(std::move(subtree)); }

void ViewHost::unindex(const Node& n) {
    index_.erase(n.identity);
    for (const auto& m : n.modifiers) {
        if (auto* b = std::get_if<mod::Background>(&m)) unindex(*b->node);
        else if (auto* o = std::get_if<mod::Overlay>(&m)) unindex(*o->node);
    }
    for (const auto& c : n.children) unindex(c);
}

namespace {
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
}  // namespace

void ViewHost::expand(Node& n, std::uint64_t parent, std::size_t position, const EnvironmentValues& env,
                      const Resolved& inherited, int depth) {
    std::uint64_t id = n.key ? mixIdentity(mixIdentity(parent, 0x6b6579), n.key->hash())
                             : mixIdentity(parent, position);
    id = mixIdentity(id, static_cast<std::uint64_t>(n.kind) + 1000);
    if (auto* idMod = n.findModifier<mod::Id>()) id = mixIdentity(mixIdentity(id, 0x6964), idMod->value.hash());
    n.identity = id;
    index_[id] = &n;
    parents_[id] = parent;
    runtime_.wording().rewordNode(n);

    Resolved r = inherited;
    const EnvironmentValues* e = &env;
    std::optional<EnvironmentValues> local;
    for (std::size_t i = n.modifiers.size(); i-- > 0;) {
        std::visit(Overloaded{
                       [&](mod::FontMod& m) { r.font = m.font; },
                       [&](mod::Foreground& m) { r.foreground = m.paint; },
                       [&](mod::Tint& m) { r.tint = m.color; },
                       [&](mod::LineLimit& m) { r.lineLimit = m.lines; },
                       [&](mod::Truncation& m) { r.truncation = m.mode; },
                       [&](mod::MultilineAlignment& m) { r.multilineAlignment = m.alignment; },
                       [&](mod::Disabled& m) {
                           if (m.value) r.enabled = false;
                       },
                       [&](mod::AccessibilityHidden& m) { r.accessibilityHidden = m.value; },
                       [&](mod::ControlSizeMod& m) { r.controlSize = m.size; },
                       [&](mod::ButtonStyleMod& m) { r.buttonStyle = m.style; },
                       [&](mod::ToggleStyleMod& m) { r.toggleStyle = m.style; },
                       [&](mod::PickerStyleMod& m) { r.pickerStyle = m.style; },
                       [&](mod::TextFieldStyleMod& m) { r.textFieldStyle = m.style; },
                       [&](mod::MenuStyleMod& m) { r.menuStyle = m.style; },
                       [&](mod::MenuIndicatorMod& m) { r.menuIndicatorVisible = m.visible; },
                       [&](mod::LabelStyleMod& m) { r.labelStyle = m.style; },
                       [&](mod::LabelsHidden&) { r.labelsHidden = true; },
                       [&](mod::Environment& m) {
                           local = *e;
                           local->set(m.key, m.value);
                           e = &*local;
                       },
                       [&](mod::ColorSchemeMod& m) {
                           r.scheme = m.scheme;
                           local = *e;
                           local->colorScheme = m.scheme;
                           e = &*local;
                       },
                       [&](mod::ProgressStyleMod& m) { n.progressStyle = m.style; },
                       [&](mod::Background& m) {
                           Resolved br = r;
                           br.inForm = false;
                           expand(*m.node, id, 1000000 + i, *e, br, depth + 1);
                       },
                       [&](mod::Overlay& m) {
                           Resolved br = r;
                           br.inForm = false;
                           expand(*m.node, id, 2000000 + i, *e, br, depth + 1);
                       },
                       [&](auto&) {},
                   },
                   n.modifiers[i]);
    }
    n.resolved = r;

    if (n.kind == NodeKind::component) {
        expandComponent(n, *e, r, depth);
        return;
    }
    Resolved childR = r;
    const bool transparent = n.kind == NodeKind::group || n.kind == NodeKind::forEach;
    if (n.kind == NodeKind::form) childR.inForm = true;
    else if (n.kind == NodeKind::section) childR.inForm = r.inForm;
    else if (!transparent) childR.inForm = false;
    if (n.kind == NodeKind::button && !isBareButtonStyle(r.buttonStyle)) {
        // A bezel holds one line of title; a prominent one draws it in white
        // on its tint (the fill is made dark enough for that, see Style).
        childR.lineLimit = 1;
        if (r.buttonStyle == ButtonStyle::borderedProminent && !n.findModifier<mod::Foreground>())
            childR.foreground = Paint(Color::white());
    }
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        Resolved cr = childR;
        if (n.kind == NodeKind::picker || (n.kind == NodeKind::menu && i > 0)) cr.inMenu = true;
        expand(n.children[i], id, i, *e, cr, depth + 1);
    }
}

void ViewHost::expandComponent(Node& n, const EnvironmentValues& env, const Resolved& r, int depth) {
    auto& slot = components_[n.identity];
    if (!slot) {
        slot = std::make_unique<ComponentRecord>();
        slot->identity = n.identity;
        slot->typeName = n.typeName;
    }
    ComponentRecord& rec = *slot;
    rec.env = env;
    rec.resolved = r;
    rec.depth = depth;
    rec.dirty = false;
    for (auto& o : rec.observations) o.seen = false;
    ++evaluations_[n.typeName];
    Node child;
    if (n.behavior && n.behavior->body) {
        ViewContext ctx(*this, rec);
        child = n.behavior->body(ctx);
    }
    std::erase_if(rec.observations, [](const ComponentRecord::Observation& o) { return !o.seen; });
    n.children.clear();
    n.children.push_back(std::move(child));
    expand(n.children[0], n.identity, 0, rec.env, r, depth + 1);
}

bool ViewHost::isWithin(std::uint64_t identity, std::uint64_t ancestor) const {
    for (std::uint64_t id = identity; id != 0;) {
        if (id == ancestor) return true;
        auto p = parents_.find(id);
        if (p == parents_.end()) return false;
        id = p->second;
    }
    return false;
}

void ViewHost::recordChange(TransactionChange::Kind kind, const Node& n, const std::optional<Transition>& t) {
    if (!openTransaction_) return;
    TransactionChange c;
    c.kind = kind;
    c.identity = n.identity;
    c.nodeKind = n.kind;
    c.identifier = n.identifier();
    c.text = n.text;
    c.transition = t;
    openTransaction_->changes.push_back(std::move(c));
}

void ViewHost::walkCommit(Node& n, std::uint64_t parent, bool parentIsNew) {
    auto& slot = records_[n.identity];
    const bool isNew = !slot;
    if (isNew) slot = std::make_unique<NodeRecord>();
    NodeRecord& rec = *slot;
    rec.stamp = stamp_;
    rec.disappeared = false;
    n.scrollOffset = rec.scrollOffset;
    if (isNew && openTransaction_) {
        auto* t = n.findModifier<mod::TransitionMod>();
        if ((!parentIsNew && parent != 0) || t)
            recordChange(TransactionChange::Kind::inserted, n, t ? std::optional(t->transition) : std::nullopt);
    }
    std::size_t taskIndex = 0, changeIndex = 0, animationIndex = 0;
    bool opensScope = false;
    for (auto& m : n.modifiers) {
        if (auto* appear = std::get_if<mod::OnAppear>(&m)) {
            if (isNew) queued_.push_back(appear->action);
        } else if (auto* task = std::get_if<mod::Task>(&m)) {
            auto start = [&] {
                auto state = std::make_shared<TaskState>();
                state->loop = &runtime_.runLoop();
                state->body = task->body;
                state->start();
                return state;
            };
            if (taskIndex >= rec.tasks.size()) {
                rec.tasks.push_back({task->id, start()});
            } else if (!(rec.tasks[taskIndex].id == task->id)) {
                rec.tasks[taskIndex].state->cancel();
                rec.tasks[taskIndex] = {task->id, start()};
            }
            ++taskIndex;
        } else if (auto* change = std::get_if<mod::OnChange>(&m)) {
            if (changeIndex >= rec.changeValues.size()) {
                rec.changeValues.push_back(change->value);
                if (change->initial && change->action) {
                    auto action = change->action;
                    auto v = change->value;
                    queued_.push_back([action, v] { action(v, v); });
                }
            } else if (!(rec.changeValues[changeIndex] == change->value)) {
                auto action = change->action;
                auto oldValue = rec.changeValues[changeIndex];
                auto newValue = change->value;
                rec.changeValues[changeIndex] = change->value;
                if (action) queued_.push_back([action, oldValue, newValue] { action(oldValue, newValue); });
            }
            ++changeIndex;
        } else if (auto* anim = std::get_if<mod::AnimationMod>(&m)) {
            if (animationIndex >= rec.animationValues.size()) {
                rec.animationValues.push_back(anim->value);
            } else if (!(rec.animationValues[animationIndex] == anim->value)) {
                rec.animationValues[animationIndex] = anim->value;
                if (anim->animation) {
                    TransactionRecord t;
                    t.animation = *anim->animation;
                    t.window = window_ ? window_->title() : std::string();
                    TransactionChange c;
                    c.kind = TransactionChange::Kind::updated;
                    c.identity = n.identity;
                    c.nodeKind = n.kind;
                    c.identifier = n.identifier();
                    c.text = n.text;
                    t.changes.push_back(std::move(c));
                    // The views this node holds enter and leave with its
                    // animation: their insertions and removals in this
                    // commit join its transaction, with their transitions.
                    if (!openTransaction_ && !scopedTransaction_) {
                        openTransaction_ = std::move(t);
                        opensScope = true;
                    } else {
                        runtime_.addTransaction(std::move(t));
                    }
                }
            }
            ++animationIndex;
        } else if (auto* sheet = std::get_if<mod::Sheet>(&m)) {
            const bool presented = sheet->isPresented.get && sheet->isPresented.get();
            if (presented && !rec.sheet) {
                WindowConfig config;
                config.style = WindowStyle::titled;
                config.fitsContentHeight = true;
                config.fitsContentWidth = true;
                if (window_) {
                    Rect parentContent = window_->contentRect();
                    config.contentRect = Rect(parentContent.origin.x, parentContent.origin.y,
                                              parentContent.width(), parentContent.height());
                    config.level = window_->level();
                }
                rec.sheet = std::make_unique<Window>(runtime_, config);
                rec.sheet->setSheetParent(window_);
                auto binding = sheet->isPresented;
                auto onDismiss = sheet->onDismiss;
                rec.sheetClose = rec.sheet->onClose([binding, onDismiss] {
                    if (binding.get && binding.get() && binding.set) binding.set(false);
                    if (onDismiss) onDismiss();
                });
                rec.sheetContent = sheet->content;
                rec.sheet->setContent(*sheet->content);
                if (window_) {
                    // Titled as its window, centred across it and hanging
                    // from the top of its content.
                    rec.sheet->setTitle(window_->title());
                    const Rect parent = window_->contentRect();
                    const Size size = rec.sheet->frame().size;
                    rec.sheet->setFrame(Rect(parent.midX() - size.width / 2, parent.maxY() - size.height,
                                             size.width, size.height));
                }
                rec.sheet->makeKeyAndOrderFront();
            } else if (presented && rec.sheet && rec.sheetContent != sheet->content) {
                rec.sheetContent = sheet->content;
                rec.sheet->host()->setRoot(*sheet->content);
            } else if (!presented && rec.sheet) {
                auto w = std::move(rec.sheet);
                rec.sheetContent.reset();
                w->close();
                rec.sheetClose.cancel();
            }
        } else if (auto* b = std::get_if<mod::Background>(&m)) {
            walkCommit(*b->node, n.identity, isNew);
        } else if (auto* o = std::get_if<mod::Overlay>(&m)) {
            walkCommit(*o->node, n.identity, isNew);
        }
    }
    for (auto& c : n.children) walkCommit(c, n.identity, isNew);
    if (opensScope) {
        scopedTransaction_ = std::move(openTransaction_);
        openTransaction_.reset();
        scopedTransactionRoot_ = n.identity;
    }
}

void ViewHost::commit() {
    ++stamp_;
    walkCommit(tree_, 0, false);
    if (!retired_.empty()) {
        // Disappear actions and removal records come from the retired trees,
        // which still hold the closures.
        auto visit = [this](auto& self, const Node& n) -> void {
            auto it = records_.find(n.identity);
            if (it != records_.end() && it->second->stamp != stamp_ && !it->second->disappeared) {
                it->second->disappeared = true;
                if (auto* d = n.findModifier<mod::OnDisappear>()) queued_.push_back(d->action);
                std::optional<TransactionRecord>* target =
                    openTransaction_ ? &openTransaction_
                    : scopedTransaction_ && isWithin(n.identity, scopedTransactionRoot_) ? &scopedTransaction_
                                                                                           : nullptr;
                if (target) {
                    auto p = parents_.find(n.identity);
                    auto parentRec = p == parents_.end() ? records_.end() : records_.find(p->second);
                    auto* t = n.findModifier<mod::TransitionMod>();
                    if (parentRec == records_.end() || parentRec->second->stamp == stamp_ || t) {
                        const bool scoped = target != &openTransaction_;
                        if (scoped) std::swap(openTransaction_, *target);
                        recordChange(TransactionChange::Kind::removed, n,
                                     t ? std::optional(t->transition) : std::nullopt);
                        if (scoped) std::swap(openTransaction_, *target);
                    }
                }
            }
            for (const auto& m : n.modifiers) {
                if (auto* b = std::get_if<mod::Background>(&m)) self(self, *b->node);
                else if (auto* o = std::get_if<mod::Overlay>(&m)) self(self, *o->node);
            }
            for (const auto& c : n.children) self(self, c);
        };
        for (const auto& old : retired_) visit(visit, old);
        retired_.clear();
        for (auto it = records_.begin(); it != records_.end();) {
            if (it->second->stamp != stamp_) {
                components_.erase(it->first);
                parents_.erase(it->first);
                it = records_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (scopedTransaction_) {
        runtime_.addTransaction(std::move(*scopedTransaction_));
        scopedTransaction_.reset();
        scopedTransactionRoot_ = 0;
    }
    if (window_) window_->contentChanged();
    else layout(std::nullopt, std::nullopt);
    validateFocus();
    applyPendingScroll();
    reportFrames();
    ++revision_;
}

std::optional<std::uint64_t> ViewHost::focusedControl() const {
    if (!focus_) return std::nullopt;
    return focus_->identity;
}

void ViewHost::setFocusedControl(std::optional<std::uint64_t> identity, bool ringVisible) {
    std::optional<FocusRecord> next;
    if (identity) {
        if (const Node* n = node(*identity)) next = FocusRecord{*identity, FocusOrder::fingerprint(*n), ringVisible};
    }
    const bool same = next.has_value() == focus_.has_value() &&
                      (!next || (next->identity == focus_->identity && next->ringVisible == focus_->ringVisible));
    // The control keeps its selection while it keeps the focus.
    if (next && focus_ && next->identity == focus_->identity) next->selectedText = focus_->selectedText;
    focus_ = next;
    if (!same && window_) window_->setNeedsDisplay();
}

bool ViewHost::selectsAllText() const {
    if (!focus_ || !focus_->selectedText) return false;
    const Node* n = node(focus_->identity);
    return n && FocusOrder::isTextField(*n) && n->behavior && n->behavior->text.get &&
           n->behavior->text.get() == *focus_->selectedText && !focus_->selectedText->empty();
}

void ViewHost::setSelectsAllText(bool selected) {
    if (!focus_) return;
    const Node* n = node(focus_->identity);
    std::optional<std::string> text;
    if (selected && n && FocusOrder::isTextField(*n) && n->behavior && n->behavior->text.get)
        text = n->behavior->text.get();
    if (text == focus_->selectedText) return;
    focus_->selectedText = std::move(text);
    if (window_) window_->setNeedsDisplay();
}

void ViewHost::validateFocus() {
    if (!focus_) return;
    const Node* n = node(focus_->identity);
    if (n && FocusOrder::fingerprint(*n) == focus_->fingerprint && FocusOrder::isFocusable(*n)) return;
    focus_.reset();
    if (window_) window_->setNeedsDisplay();
}

Size ViewHost::layout(std::optional<double> width, std::optional<double> height) {
    LayoutEngine engine(runtime_);
    layoutSize_ = engine.layoutRoot(tree_, width, height);
    return layoutSize_;
}

void ViewHost::unmount() {
    forEachNode([this](const Node& n) {
        if (auto* d = n.findModifier<mod::OnDisappear>()) {
            auto it = records_.find(n.identity);
            if (it != records_.end() && !it->second->disappeared) {
                it->second->disappeared = true;
                queued_.push_back(d->action);
            }
        }
    });
    for (auto& [id, rec] : records_) {
        for (auto& t : rec->tasks) t.state->cancel();
        rec->tasks.clear();
    }
    auto actions = std::move(queued_);
    queued_.clear();
    for (auto& a : actions)
        if (a) a();
}

const Node* ViewHost::node(std::uint64_t identity) const {
    auto it = index_.find(identity);
    return it == index_.end() ? nullptr : it->second;
}

Node* ViewHost::mutableNode(std::uint64_t identity) {
    auto it = index_.find(identity);
    return it == index_.end() ? nullptr : it->second;
}

std::uint64_t ViewHost::parentOf(std::uint64_t identity) const {
    auto it = parents_.find(identity);
    return it == parents_.end() ? 0 : it->second;
}

void ViewHost::setScrollOffset(std::uint64_t scrollIdentity, Point offset) {
    auto it = records_.find(scrollIdentity);
    Node* n = mutableNode(scrollIdentity);
    if (it == records_.end() || !n) return;
    // Clamp to the content.
    if (!n->children.empty()) {
        const Rect& content = n->children[0].rect;
        const Rect& viewport = n->contentRect;
        offset.x = std::clamp(offset.x, 0.0, std::max(0.0, content.width() - viewport.width()));
        offset.y = std::clamp(offset.y, 0.0, std::max(0.0, content.height() - viewport.height()));
    }
    it->second->scrollOffset = offset;
    n->scrollOffset = offset;
    if (window_) window_->contentChanged();
    else layout(std::nullopt, std::nullopt);
    reportFrames();
    ++revision_;
}

void ViewHost::scrollTo(const AnyValue& id, UnitPoint anchor) {
    pendingScroll_ = std::make_pair(id, anchor);
    if (!flushing_) {
        applyPendingScroll();
    }
}

void ViewHost::applyPendingScroll() {
    if (!pendingScroll_) return;
    auto [id, anchor] = *pendingScroll_;
    pendingScroll_.reset();
    const Node* target = nullptr;
    forEachNode([&](const Node& n) {
        if (target) return;
        if (auto* m = n.findModifier<mod::Id>(); m && m->value == id) target = &n;
        else if (n.key && *n.key == id) target = &n;
    });
    if (!target) return;
    for (std::uint64_t p = parentOf(target->identity); p != 0; p = parentOf(p)) {
        const Node* s = node(p);
        if (s && s->kind == NodeKind::scrollView && !s->children.empty()) {
            const Rect content = s->children[0].rect;
            const Rect viewport = s->contentRect;
            // Position of the target within the content, without the current offset.
            double tx = target->rect.minX() - content.minX();
            double ty = target->rect.minY() - content.minY();
            Point offset{tx + target->rect.width() * anchor.x - viewport.width() * anchor.x,
                         ty + target->rect.height() * anchor.y - viewport.height() * anchor.y};
            if (s->scrollAxis == ScrollAxis::vertical) offset.x = 0;
            if (s->scrollAxis == ScrollAxis::horizontal) offset.y = 0;
            setScrollOffset(p, offset);
            return;
        }
    }
}

void ViewHost::reportFrames() {
    forEachNode([this](const Node& n) {
        auto* m = n.findModifier<mod::OnFrameChange>();
        if (!m || !m->action) return;
        auto it = records_.find(n.identity);
        if (it == records_.end()) return;
        Rect screen = n.rect;
        if (window_ && !n.rect.isNull()) {
            Rect content = window_->contentRect();
            screen = Rect(content.minX() + n.rect.minX(), content.maxY() - n.rect.maxY(), n.rect.width(),
                          n.rect.height());
        }
        if (it->second->lastScreenFrame == screen) return;
        it->second->lastScreenFrame = screen;
        auto action = m->action;
        runtime_.runLoop().post([action, screen] { action(screen); });
    });
}

bool ViewHost::isHovered(std::uint64_t identity) const {
    auto it = records_.find(identity);
    return it != records_.end() && it->second->hovered;
}

void ViewHost::setHovered(std::uint64_t identity, bool hovered) {
    auto it = records_.find(identity);
    if (it != records_.end()) it->second->hovered = hovered;
}

int ViewHost::bodyEvaluations(std::string_view typeName) const {
    auto it = evaluations_.find(std::string(typeName));
    return it == evaluations_.end() ? 0 : it->second;
}

std::size_t ViewHost::liveStateCount() const {
    std::size_t count = 0;
    for (const auto& [id, c] : components_) count += c->slots.size();
    return count;
}

std::size_t ViewHost::runningTaskCount() const {
    std::size_t count = 0;
    for (const auto& [id, r] : records_)
        for (const auto& t : r->tasks)
            if (!t.state->cancelled && !t.state->finished) ++count;
    return count;
}

}  // namespace dravel::platform::ui
