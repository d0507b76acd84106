#include "Platform/sim/SimSystemSettings.h"

#include "Platform/sim/SimDesktop.h"
#include "Platform/sim/SimDragAndDrop.h"
#include "Platform/sim/SimPower.h"

#include <algorithm>

namespace dravel::sim {

using platform::Rect;

namespace {

std::string paneTitle(const std::string& pane) {
    if (pane == SimSystemSettings::accessibilityPane) return "Accessibility";
    if (pane == SimSystemSettings::screenRecordingPane) return "Screen & System Audio Recording";
    if (pane.find("Keyboard") != std::string::npos) return "Keyboard";
    return "System Settings";
}

bool isPrivacyPane(const std::string& pane) {
    return pane == SimSystemSettings::accessibilityPane || pane == SimSystemSettings::screenRecordingPane;
}

}  // namespace

SimSystemSettings::SimSystemSettings(SimDesktop& desktop, SimPermissions& permissions, SimDragAndDrop& dragAndDrop)
    : desktop_(desktop), permissions_(permissions), dragAndDrop_(dragAndDrop) {
    desktop_.registerURLHandler(addressPrefix, [this](const std::string& url) { return open(url); });
}

SimSystemSettings::~SimSystemSettings() = default;

bool SimSystemSettings::open(const std::string& url) {
    if (!url.starts_with(addressPrefix)) return false;
    ++opens_;
    const std::string rest = url.substr(std::string_view(addressPrefix).size());
    const auto query = rest.find('?');
    showPane(query == std::string::npos ? rest : rest.substr(query + 1));
    desktop_.activate(ensureRunning().processIdentifier());
    return true;
}

SimApplication& SimSystemSettings::ensureRunning() {
    if (SimApplication* app = application()) return *app;
    for (SimApplication* running : desktop_.runningApplications()) {
        if (running->bundleIdentifier() == bundleIdentifier) {
            pid_ = running->processIdentifier();
            return *running;
        }
    }
    SimApplication& app = desktop_.launch({.bundleIdentifier = bundleIdentifier, .name = applicationName});
    pid_ = app.processIdentifier();
    windowId_ = 0;
    return app;
}

SimApplication* SimSystemSettings::application() {
    SimApplication* app = pid_ ? desktop_.application(pid_) : nullptr;
    return app && app->isRunning() ? app : nullptr;
}

SimElement* SimSystemSettings::window() {
    if (!application() || windowId_ == 0) return nullptr;
    return desktop_.element(windowId_);
}

SimElement* SimSystemSettings::privacyList() {
    SimElement* w = window();
    if (!w) return nullptr;
    for (const auto& child : w->children()) {
        auto it = child->attributes.find("AXIdentifier");
        if (it == child->attributes.end()) continue;
        if (const auto* id = it->second.get<std::string>(); id && *id == privacyListIdentifier) return child.get();
    }
    return nullptr;
}

void SimSystemSettings::showPane(const std::string& pane) {
    SimApplication& app = ensureRunning();
    pane_ = pane;
    SimElement* w = window();
    if (!w) {
        w = &app.addWindow(paneTitle(pane), newWindowFrame);
        windowId_ = w->id();
        dropTarget_ = dragAndDrop_.registerDropTarget(
            windowId_, [this](platform::Point point, const std::vector<platform::ui::DraggingItem>& items,
                              unsigned offered) -> unsigned {
                if ((offered & platform::ui::DragOperation::copy) == 0) return platform::ui::DragOperation::none;
                std::vector<std::filesystem::path> files;
                for (const auto& item : items) files.push_back(item.fileURL);
                return acceptDrop(point, files);
            });
    }
    w->attributes["AXTitle"] = paneTitle(pane);
    // The pane's content: the list of allowed applications on a privacy
    // pane, nothing on the others.
    if (SimElement* list = privacyList()) w->removeChild(*list);
    if (isPrivacyPane(pane)) {
        SimElement& list = w->addChild("AXList");
        list.attributes["AXIdentifier"] = std::string(privacyListIdentifier);
    }
    layoutWindow();
}

void SimSystemSettings::layoutWindow() {
    SimElement* w = window();
    SimElement* list = privacyList();
    if (!w || !list || !w->frame) return;
    const Rect f = w->frame->standardized();
    // The list sits right of the sidebar (220 pt), below the pane's heading.
    list->frame = Rect(f.minX() + 236, f.minY() + 96, std::max(0.0, f.width() - 256), std::max(0.0, f.height() * 0.5));
}

void SimSystemSettings::moveWindow(Rect frame) {
    if (SimElement* w = window()) {
        w->frame = frame;
        layoutWindow();
    }
}

void SimSystemSettings::closeWindow() {
    SimApplication* app = application();
    SimElement* w = window();
    if (!app || !w) return;
    dropTarget_.cancel();
    windowId_ = 0;
    app->root().removeChild(*w);
}

std::vector<std::filesystem::path> SimSystemSettings::allowedApplications(const std::string& pane) const {
    auto it = allowed_.find(pane);
    return it == allowed_.end() ? std::vector<std::filesystem::path>{} : it->second;
}

unsigned SimSystemSettings::acceptDrop(platform::Point point, const std::vector<std::filesystem::path>& files) {
    SimElement* list = privacyList();
    if (!list || !list->frame || !list->frame->standardized().contains(point) || !pane_) {
        return platform::ui::DragOperation::none;
    }
    bool added = false;
    for (const auto& file : files) {
        if (file.extension() != ".app") continue;
        auto& entries = allowed_[*pane_];
        if (std::find(entries.begin(), entries.end(), file) == entries.end()) entries.push_back(file);
        added = true;
        if (thisApplication && *thisApplication != file) continue;
        if (*pane_ == accessibilityPane) permissions_.setAccessibility(true);
        else if (*pane_ == screenRecordingPane) permissions_.screenRecording = true;
    }
    return added ? platform::ui::DragOperation::copy : platform::ui::DragOperation::none;
}

}  // namespace dravel::sim
