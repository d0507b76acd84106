#include "Platform/atspi/AtspiObjects.h"

namespace dravel::platform::atspi {

namespace {

// The interface getters return a new reference, or null when the object
// does not implement the interface.
template <typename T>
bool implements(T* iface) {
    if (!iface) return false;
    g_object_unref(iface);
    return true;
}

}  // namespace

bool hasState(AtspiAccessible* object, AtspiStateType state) {
    Owned<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    return states && atspi_state_set_contains(states.get(), state);
}

bool isText(AtspiAccessible* object) { return implements(atspi_accessible_get_text_iface(object)); }
bool isEditableText(AtspiAccessible* object) { return implements(atspi_accessible_get_editable_text_iface(object)); }
bool isComponent(AtspiAccessible* object) { return implements(atspi_accessible_get_component_iface(object)); }
bool isDocument(AtspiAccessible* object) { return implements(atspi_accessible_get_document_iface(object)); }
bool isAction(AtspiAccessible* object) { return implements(atspi_accessible_get_action_iface(object)); }

}  // namespace dravel::platform::atspi
