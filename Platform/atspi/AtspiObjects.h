#pragma once

// Small helpers over libatspi's objects shared by this folder's classes.

#include <atspi/atspi.h>

#include <memory>

namespace dravel::platform::atspi {

struct Unref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
// A GObject reference released at the end of its scope.
template <typename T>
using Owned = std::unique_ptr<T, Unref>;

// From libatspi's own cache where the application fills it.
bool hasState(AtspiAccessible* object, AtspiStateType state);

bool isText(AtspiAccessible* object);
bool isEditableText(AtspiAccessible* object);
bool isComponent(AtspiAccessible* object);
bool isDocument(AtspiAccessible* object);
bool isAction(AtspiAccessible* object);

}  // namespace dravel::platform::atspi
