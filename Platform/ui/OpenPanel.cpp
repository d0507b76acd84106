#include "Platform/ui/OpenPanel.h"

namespace dravel::platform::ui {

void OpenPanel::begin(const OpenPanelConfiguration& configuration, Completion completion) {
    noteConfiguration(configuration);
    completion(responder_ ? responder_(configuration) : OpenPanelResult{});
}

}  // namespace dravel::platform::ui
