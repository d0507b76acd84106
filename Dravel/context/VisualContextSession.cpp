#include "Dravel/context/VisualContextSession.h"

namespace dravel {

namespace {

bool agreeWhereBothKnown(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return !a || !b || *a == *b;
}

}  // namespace

bool surfacesAreCompatible(const FocusedInputSessionIdentity& a, const FocusedInputSessionIdentity& b) {
    return a.processIdentifier == b.processIdentifier && a.bundleIdentifier == b.bundleIdentifier &&
           a.focusChangeSequence == b.focusChangeSequence &&
           agreeWhereBothKnown(a.focusedURLString, b.focusedURLString) &&
           agreeWhereBothKnown(a.windowTitle, b.windowTitle);
}

}  // namespace dravel
