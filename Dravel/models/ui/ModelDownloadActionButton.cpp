#include "Dravel/models/ui/ModelDownloadActionButton.h"

#include "Dravel/models/ui/ModelDownloadTransferControls.h"

#include "Platform/ui/Views.h"

namespace dravel {

using namespace platform::ui;

namespace {

Node installedMark() {
    return Symbol("checkmark.circle.fill")
        .font(Font::system(16))
        .foregroundStyle(Color::green_());
}

}  // namespace

Node ModelDownloadActionButton::body() const {
    return View("ModelDownloadActionButton", [button = *this](ViewContext&) {
        using Kind = ModelDownloadState::Kind;
        const Kind kind = button.state.kind;
        if (button.isInstalled && (kind == Kind::failed || kind == Kind::idle || kind == Kind::downloaded))
            return installedMark();
        switch (kind) {
            case Kind::failed:
                return Button(Label("Retry", "arrow.counterclockwise"), button.onDownload)
                    .buttonStyle(ButtonStyle::bordered)
                    .controlSize(ControlSize::small);
            case Kind::idle:
                return Button("Get", button.onDownload)
                    .buttonStyle(ButtonStyle::borderedProminent)
                    .controlSize(ControlSize::small);
            case Kind::downloaded: return installedMark();
            case Kind::downloading:
            case Kind::paused:
                return ModelDownloadTransferControls{button.state, button.onDownload, button.onPause, button.onCancel}
                    .body();
        }
        return Node{};
    });
}

}  // namespace dravel
