#include "Platform/ui/PopUpMenu.h"

#include "Platform/ui/FocusOrder.h"
#include "Platform/ui/Inspector.h"
#include "Platform/ui/PopoverWatch.h"
#include "Platform/ui/UIRuntime.h"
#include "Platform/ui/ViewHost.h"
#include "Platform/ui/Views.h"
#include "Platform/ui/Window.h"

#include <algorithm>

namespace dravel::platform::ui {

namespace {

struct Choice {
    enum class Kind { choice, header, divider };
    Kind kind = Kind::choice;
    std::string title;
    bool checked = false;
    bool enabled = true;
    int indent = 0;
    std::function<void()> act;
};

void pickerChoices(const Node& picker, int indent, std::vector<Choice>& out) {
    const auto behavior = picker.behavior;
    if (!behavior || !behavior->selection.get || !behavior->selection.set) return;
    const AnyValue selected = behavior->selection.get();
    for (const Node* option : taggedChildren(picker)) {
        const AnyValue tag = *option->tagValue();
        std::string title = firstText(*option);
        if (title.empty()) title = option->text;
        out.push_back({Choice::Kind::choice, std::move(title), tag == selected, option->resolved.enabled, indent,
                       [behavior, tag] { behavior->selection.set(tag); }});
    }
}

void menuItems(const Node& item, UIRuntime& runtime, int indent, std::vector<Choice>& out) {
    switch (item.kind) {
    case NodeKind::divider: out.push_back({Choice::Kind::divider}); return;
    case NodeKind::button: {
        const auto behavior = item.behavior;
        out.push_back({Choice::Kind::choice, firstText(item), false, item.resolved.enabled, indent, [behavior] {
                           if (behavior && behavior->action) behavior->action();
                       }});
        return;
    }
    case NodeKind::link: {
        const std::string address = item.detail;
        out.push_back({Choice::Kind::choice, item.text, false, item.resolved.enabled, indent,
                       [&runtime, address] { runtime.openURL(address); }});
        return;
    }
    case NodeKind::toggle: {
        const auto behavior = item.behavior;
        const bool on = behavior && behavior->isOn.get && behavior->isOn.get();
        out.push_back({Choice::Kind::choice, item.text, on, item.resolved.enabled, indent, [behavior] {
                           if (behavior && behavior->isOn.get && behavior->isOn.set)
                               behavior->isOn.set(!behavior->isOn.get());
                       }});
        return;
    }
    case NodeKind::picker:
        if (!item.text.empty()) out.push_back({Choice::Kind::header, item.text, false, true, indent});
        pickerChoices(item, indent, out);
        return;
    case NodeKind::menu:
        if (!item.children.empty()) out.push_back({Choice::Kind::header, firstText(item.children[0]), false, true, indent});
        for (std::size_t i = 1; i < item.children.size(); ++i) menuItems(item.children[i], runtime, indent + 1, out);
        return;
    case NodeKind::section:
        if (!item.text.empty()) out.push_back({Choice::Kind::header, item.text, false, true, indent});
        [[fallthrough]];
    default:
        for (const auto& c : item.children) menuItems(c, runtime, indent, out);
        return;
    }
}

std::vector<Choice> choicesOf(const Node& control, UIRuntime& runtime) {
    std::vector<Choice> out;
    if (control.kind == NodeKind::picker) pickerChoices(control, 0, out);
    else
        for (std::size_t i = 1; i < control.children.size(); ++i) menuItems(control.children[i], runtime, 0, out);
    return out;
}

}  // namespace

std::unique_ptr<PopUpMenu> PopUpMenu::open(Window& owner, std::uint64_t control) {
    const Node* n = owner.host() ? owner.host()->node(control) : nullptr;
    if (!n || (n->kind != NodeKind::picker && n->kind != NodeKind::menu) || !n->resolved.enabled) return nullptr;
    std::unique_ptr<PopUpMenu> menu(new PopUpMenu(owner, control));
    if (!menu->window_) return nullptr;
    return menu;
}

PopUpMenu::PopUpMenu(Window& owner, std::uint64_t control) : owner_(owner), control_(control) {
    ViewHost& host = *owner.host();
    const Node& n = *host.node(control);
    UIRuntime& runtime = owner.runtime();
    std::vector<Choice> choices = choicesOf(n, runtime);
    if (std::none_of(choices.begin(), choices.end(), [](const Choice& c) { return c.kind == Choice::Kind::choice; }))
        return;
    const Rect anchor = NodeRef(&host, control).screenFrame();
    const std::uint64_t fingerprint = FocusOrder::fingerprint(n);

    // A choice acts only on the control it was listed for, and after the list went.
    auto choose = [this, &host, control, fingerprint](const std::function<void()>& act) {
        const Node* still = host.node(control);
        const bool same = still && FocusOrder::fingerprint(*still) == fingerprint && still->resolved.enabled;
        close();
        if (same && act) act();
        owner_.runtime().flush();
    };
    std::vector<Node> rows;
    std::optional<std::string> checkedIdentifier;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const Choice& c = choices[i];
        if (c.kind == Choice::Kind::divider) {
            rows.push_back(Divider().padding(Edges::vertical(), 4));
            continue;
        }
        if (c.kind == Choice::Kind::header) {
            rows.push_back(Text(c.title)
                               .font(Font::caption().weighted(FontWeight::semibold))
                               .foregroundStyle(Paint::secondary())
                               .padding(Edges::horizontal(), 10 + 12.0 * c.indent)
                               .padding(Edges::vertical(), 3));
            continue;
        }
        const std::string identifier = "popup.choice." + std::to_string(i);
        if (c.checked && !checkedIdentifier) checkedIdentifier = identifier;
        auto act = c.act;
        rows.push_back(Button(HStack(HStackProps{.alignment = VerticalAlignment::center, .spacing = 6},
                                     Symbol("checkmark")
                                         .font(Font::system(11, FontWeight::semibold))
                                         .opacity(c.checked ? 1 : 0)
                                         .frame(12, std::nullopt),
                                     Text(c.title).lineLimit(1).layoutPriority(1), Spacer(0))
                                  .padding(Edges::leading(), 8 + 12.0 * c.indent)
                                  .padding(Edges::trailing(), 12)
                                  .padding(Edges::vertical(), 4)
                                  .frame(mod::FlexFrame{.maxWidth = infinity, .alignment = Alignment::leading()})
                                  .contentShape(Shape::rectangle()),
                              [choose, act] { choose(act); })
                           .buttonStyle(ButtonStyle::plain)
                           .disabled(!c.enabled)
                           .accessibilityLabel(c.title)
                           .accessibilityIdentifier(identifier));
    }

    WindowConfig config;
    config.title = owner.title();
    config.style = WindowStyle::borderless;
    config.isPanel = true;
    config.isPopover = true;
    config.level = WindowLevel::popUpMenu;
    config.fitsContentHeight = true;
    config.fitsContentWidth = true;
    config.contentRect = Rect(anchor.minX(), anchor.minY() - 10, std::max(anchor.width(), 1.0), 10);
    window_ = std::make_unique<Window>(runtime, config);
    window_->setPopoverOwner(&owner);
    window_->setContent(VStack(VStackProps{.alignment = HorizontalAlignment::leading, .spacing = 0}, std::move(rows))
                            .padding(Edges::vertical(), 4)
                            .frame(mod::FlexFrame{.minWidth = std::max(anchor.width(), 120.0), .maxWidth = 420,
                                                  .alignment = Alignment::leading()})
                            .background(Paint(Color::windowBackground()), Shape::roundedRectangle(6))
                            .overlay(RoundedRectangle(6).stroke(Paint(Color::gray()).withOpacity(0.45), 1)));
    // Below the control, or above it where the screen ends below.
    const Size size = window_->frame().size;
    const Rect area = window_->screen() ? window_->screen()->visibleFrame : runtime.windows().visibleFrame();
    Rect frame(anchor.minX(), anchor.minY() - 2 - size.height, size.width, size.height);
    if (frame.minY() < area.minY()) frame.origin.y = anchor.maxY() + 2;
    frame.origin.x = std::clamp(frame.origin.x, area.minX(), std::max(area.minX(), area.maxX() - frame.width()));
    window_->setFrame(frame);

    watch_ = std::make_unique<PopoverWatch>(runtime, *window_);
    cancel_ = window_->onCancel([this](CancelReason) { close(); });
    ownerClosed_ = owner.onClose([this] { close(); });
    window_->makeKeyAndOrderFront();
    // The keyboard starts on the current choice, else on the first.
    if (ViewHost* list = window_->host()) {
        std::optional<std::uint64_t> start;
        for (std::uint64_t id : FocusOrder::controls(*list)) {
            const Node* row = list->node(id);
            if (!start || (row && checkedIdentifier && row->identifier() == *checkedIdentifier)) start = id;
            if (row && checkedIdentifier && row->identifier() == *checkedIdentifier) break;
        }
        if (start) list->setFocusedControl(start, true);
    }
}

PopUpMenu::~PopUpMenu() {
    watch_.reset();
    cancel_ = {};
    ownerClosed_ = {};
    if (window_ && !window_->isClosed()) window_->close();
}

bool PopUpMenu::isOpen() const { return window_ && !window_->isClosed(); }

void PopUpMenu::close() {
    if (!isOpen()) return;
    const bool wasKey = window_->isKey();
    window_->close();
    if (wasKey && owner_.isVisible() && !owner_.isClosed()) owner_.makeKey();
}

}  // namespace dravel::platform::ui
