#include "Platform/ui/DesktopWording.h"

#include "Platform/ui/Node.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace dravel::platform::ui {

namespace {

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

DesktopWording::DesktopWording(std::vector<Entry> entries) : entries_(std::move(entries)) {
    std::erase_if(entries_, [](const Entry& e) { return e.phrase.empty(); });
    for (const Entry& e : entries_)
        for (const std::string* piece : {&e.phrase, &e.replacement})
            fingerprint_ = fingerprint_ * 1099511628211u + std::hash<std::string>{}(*piece) + 1;
    for (std::uint32_t i = 0; i < entries_.size(); ++i)
        byFirstByte_[static_cast<unsigned char>(entries_[i].phrase.front())].push_back(i);
    for (auto& bucket : byFirstByte_)
        std::stable_sort(bucket.begin(), bucket.end(), [this](std::uint32_t a, std::uint32_t b) {
            return entries_[a].phrase.size() > entries_[b].phrase.size();
        });
}

const DesktopWording::Entry* DesktopWording::match(std::string_view text, std::size_t at) const {
    const auto& bucket = byFirstByte_[static_cast<unsigned char>(text[at])];
    if (bucket.empty()) return nullptr;
    if (at > 0 && isWordByte(text[at]) && isWordByte(text[at - 1])) return nullptr;
    for (std::uint32_t index : bucket) {
        const Entry& e = entries_[index];
        if (text.substr(at, e.phrase.size()) != e.phrase) continue;
        const std::size_t end = at + e.phrase.size();
        if (end < text.size() && isWordByte(e.phrase.back()) && isWordByte(text[end])) continue;
        return &e;
    }
    return nullptr;
}

bool DesktopWording::mentions(std::string_view text) const {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (match(text, i)) return true;
    return false;
}

bool DesktopWording::reword(std::string& text) const {
    if (entries_.empty()) return false;
    std::string out;
    bool changed = false;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Entry* e = match(text, i);
        if (!e) {
            ++i;
            continue;
        }
        if (!changed) out.reserve(text.size() + 16);
        changed = true;
        out.append(text, copied, i - copied);
        out += e->replacement;
        i += e->phrase.size();
        copied = i;
    }
    if (!changed) return false;
    out.append(text, copied, std::string::npos);
    text = std::move(out);
    return true;
}

std::string DesktopWording::reworded(std::string_view text) const {
    std::string s(text);
    reword(s);
    return s;
}

void DesktopWording::rewordNode(Node& node) const {
    if (entries_.empty()) return;
    switch (node.kind) {
        case NodeKind::text:
            if (node.behavior && !node.behavior->runs.empty()) {
                // The behaviour is shared with earlier copies of the tree: the
                // styled pieces change in a copy of their own, made only when
                // one of them needs it (this runs at every expansion).
                const auto& shared = node.behavior->runs;
                if (std::none_of(shared.begin(), shared.end(), [&](const TextRun& r) { return mentions(r.text); }))
                    break;
                auto behavior = std::make_shared<NodeBehavior>(*node.behavior);
                for (TextRun& run : behavior->runs) reword(run.text);
                node.text = joinedText(behavior->runs);
                node.behavior = std::move(behavior);
            } else {
                reword(node.text);
            }
            break;
        case NodeKind::label:
        case NodeKind::button:
        case NodeKind::link:
        case NodeKind::toggle:
        case NodeKind::picker:
        case NodeKind::menu:
            reword(node.text);
            break;
        case NodeKind::section:
        case NodeKind::progress:
            reword(node.text);
            reword(node.detail);
            break;
        case NodeKind::textField:
        case NodeKind::secureField:
            reword(node.detail);  // the placeholder
            break;
        default:
            break;
    }
    for (Modifier& m : node.modifiers) {
        if (auto* help = std::get_if<mod::Help>(&m)) reword(help->text);
        else if (auto* label = std::get_if<mod::AccessibilityLabel>(&m)) reword(label->text);
    }
}

}  // namespace dravel::platform::ui
