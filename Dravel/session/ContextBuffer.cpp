#include "Dravel/session/ContextBuffer.h"

namespace dravel {

namespace {

bool equalWhereBothPresent(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return !a || !b || *a == *b;
}

}  // namespace

bool identitiesMatch(const FocusedInputSessionIdentity& a, const FocusedInputSessionIdentity& b) {
    return a.processIdentifier == b.processIdentifier && a.bundleIdentifier == b.bundleIdentifier &&
           a.focusChangeSequence == b.focusChangeSequence && equalWhereBothPresent(a.focusedURLString, b.focusedURLString) &&
           equalWhereBothPresent(a.windowTitle, b.windowTitle);
}

void ContextBuffer::advanceGeneration(const FocusedInputSnapshot& snapshot) {
    FocusedInputSessionIdentity identity = snapshot.sessionIdentity();
    const bool sessionChanged = !lastSessionIdentity_ || !identitiesMatch(*lastSessionIdentity_, identity);
    const bool textChanged = !currentContext_ || currentContext_->textState() != snapshot.textState();
    if (sessionChanged || textChanged) ++nextGeneration_;
    lastSessionIdentity_ = std::move(identity);
}

FocusedInputContext ContextBuffer::update(const FocusedInputSnapshot& snapshot) {
    advanceGeneration(snapshot);
    // Built before it replaces the current context, which `snapshot` may be.
    currentContext_ = FocusedInputContext(snapshot, nextGeneration_);
    return *currentContext_;
}

FocusedInputContext ContextBuffer::update(FocusedInputSnapshot&& snapshot) {
    advanceGeneration(snapshot);
    currentContext_ = FocusedInputContext(std::move(snapshot), nextGeneration_);
    return *currentContext_;
}

void ContextBuffer::reset() {
    lastSessionIdentity_.reset();
    currentContext_.reset();
    ++nextGeneration_;
}

}  // namespace dravel
