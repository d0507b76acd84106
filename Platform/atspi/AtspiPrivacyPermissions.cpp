#include "Platform/atspi/AtspiPrivacyPermissions.h"

namespace dravel::platform {

bool AtspiPrivacyPermissions::requestAccessibilityTrust() {
    if (isProcessTrusted()) return true;
    switch_.setEnabled(true);
    return isProcessTrusted();
}

}  // namespace dravel::platform
