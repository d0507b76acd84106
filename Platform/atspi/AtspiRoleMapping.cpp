#include "Platform/atspi/AtspiRoleMapping.h"

#include "Platform/accessibility/Accessibility.h"

#include <atspi/atspi.h>

namespace dravel::platform {

AtspiRoleMapping AtspiRoleMapping::of(int atspiRole, bool multiLine) {
    switch (static_cast<AtspiRole>(atspiRole)) {
    case ATSPI_ROLE_PASSWORD_TEXT:
        return {"AXTextField", "AXSecureTextField", true};
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_TEXT:
        return {multiLine ? "AXTextArea" : "AXTextField", std::nullopt, false};
    case ATSPI_ROLE_TERMINAL:
        return {"AXTextArea", std::string(kAXTerminalSubrole), false};
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_DOCUMENT_FRAME:
    case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
    case ATSPI_ROLE_DOCUMENT_PRESENTATION:
    case ATSPI_ROLE_DOCUMENT_EMAIL:
        return {"AXTextArea", std::nullopt, false};
    case ATSPI_ROLE_DOCUMENT_WEB:
        return {"AXWebArea", std::nullopt, false};
    case ATSPI_ROLE_COMBO_BOX:
        return {"AXComboBox", std::nullopt, false};
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
        return {"AXButton", std::nullopt, false};
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
        return {"AXStaticText", std::nullopt, false};
    case ATSPI_ROLE_LINK:
        return {"AXLink", std::nullopt, false};
    case ATSPI_ROLE_IMAGE:
        return {"AXImage", std::nullopt, false};
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_FILE_CHOOSER:
        return {"AXWindow", std::nullopt, false};
    case ATSPI_ROLE_APPLICATION:
        return {"AXApplication", std::nullopt, false};
    case ATSPI_ROLE_MENU_BAR:
        return {"AXMenuBar", std::nullopt, false};
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
        return {"AXMenuItem", std::nullopt, false};
    case ATSPI_ROLE_MENU:
        return {"AXMenu", std::nullopt, false};
    case ATSPI_ROLE_CHECK_BOX:
        return {"AXCheckBox", std::nullopt, false};
    case ATSPI_ROLE_SCROLL_PANE:
        return {"AXScrollArea", std::nullopt, false};
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TREE_TABLE:
        return {"AXTable", std::nullopt, false};
    case ATSPI_ROLE_LIST:
        return {"AXList", std::nullopt, false};
    default:
        return {"AXGroup", std::nullopt, false};
    }
}

}  // namespace dravel::platform
