#include "Platform/ui/OpenPanel.h"

namespace dravel::platform::ui {

OpenPanelResult OpenPanel::runModal(const OpenPanelConfiguration& configuration) {
    lastConfiguration_ = configuration;
    if (!responder_) return {};
    return responder_(configuration);
}

}  // namespace dravel::platform::ui
