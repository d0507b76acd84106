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

FocusedInputContext ContextBuffer::update(const FocusedInputSnapshot& snapshot) {
    std::string signature = snapshot.signature();
    FocusedInputSessionIdentity identity = snapshot.sessionIdentity();
    const bool sessionChanged = !lastSessionIdentity_ || !identitiesMatch(*lastSessionIdentity_, identity);
    const bool textChanged = !lastSignature_ || *lastSignature_ != signature;
    if (sessionChanged || textChanged) ++nextGeneration_;
    lastSessionIdentity_ = std::move(identity);
    lastSignature_ = std::move(signature);
    currentContext_.emplace(snapshot, nextGeneration_);
    return *currentContext_;
}

void ContextBuffer::reset() {
    lastSignature_.reset();
    lastSessionIdentity_.reset();
    currentContext_.reset();
    ++nextGeneration_;
}

}  // namespace dravel
