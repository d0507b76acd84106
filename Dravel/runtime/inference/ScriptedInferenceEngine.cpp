#include "Dravel/runtime/inference/ScriptedInferenceEngine.h"

#include <algorithm>

namespace dravel {

ScriptedInferenceEngine::ScriptedInferenceEngine() = default;

void ScriptedInferenceEngine::setVocabulary(std::map<std::int32_t, std::string> pieces) {
    std::lock_guard lock(mutex_);
    pieces_ = std::move(pieces);
}

void ScriptedInferenceEngine::setBeginToken(std::optional<std::int32_t> token) {
    std::lock_guard lock(mutex_);
    beginToken_ = token;
}

void ScriptedInferenceEngine::setTokenization(std::string text, std::vector<std::int32_t> tokens) {
    std::lock_guard lock(mutex_);
    tokenizations_[std::move(text)] = std::move(tokens);
}

void ScriptedInferenceEngine::queueSteps(std::vector<Step> steps) {
    std::lock_guard lock(mutex_);
    steps_.insert(steps_.end(), steps.begin(), steps.end());
}

void ScriptedInferenceEngine::setLoadResult(std::int32_t result) {
    std::lock_guard lock(mutex_);
    loadResult_ = result;
}

void ScriptedInferenceEngine::setCreateSequenceFails(bool fails) {
    std::lock_guard lock(mutex_);
    createFails_ = fails;
}

void ScriptedInferenceEngine::queueDecodeResults(std::vector<std::int32_t> results) {
    std::lock_guard lock(mutex_);
    decodeResults_.insert(decodeResults_.end(), results.begin(), results.end());
}

void ScriptedInferenceEngine::setTrimFails(bool fails) {
    std::lock_guard lock(mutex_);
    trimFails_ = fails;
}

void ScriptedInferenceEngine::setUsesPartialStateCheckpoints(bool on) {
    std::lock_guard lock(mutex_);
    partialState_ = on;
}

void ScriptedInferenceEngine::setStepHook(std::function<void(std::int32_t)> hook) {
    std::lock_guard lock(mutex_);
    stepHook_ = std::move(hook);
}

std::vector<ScriptedInferenceEngine::DecodeCall> ScriptedInferenceEngine::decodeCalls() const {
    std::lock_guard lock(mutex_);
    return decodes_;
}

std::vector<std::pair<std::int32_t, std::int32_t>> ScriptedInferenceEngine::trimCalls() const {
    std::lock_guard lock(mutex_);
    return trims_;
}

std::vector<SamplingConfig> ScriptedInferenceEngine::createdConfigs() const {
    std::lock_guard lock(mutex_);
    return created_;
}

std::vector<SamplingConfig> ScriptedInferenceEngine::updatedConfigs() const {
    std::lock_guard lock(mutex_);
    return updated_;
}

std::vector<std::int32_t> ScriptedInferenceEngine::destroyedSequences() const {
    std::lock_guard lock(mutex_);
    return destroyed_;
}

std::string ScriptedInferenceEngine::completionPrefix(std::int32_t sequenceID) const {
    std::lock_guard lock(mutex_);
    const auto* s = find(sequenceID);
    return s ? s->completionPrefix.prefix() : std::string();
}

bool ScriptedInferenceEngine::forceWordContinuation(std::int32_t sequenceID) const {
    std::lock_guard lock(mutex_);
    const auto* s = find(sequenceID);
    return s && s->forceWordContinuation;
}

bool ScriptedInferenceEngine::computeLogprob(std::int32_t sequenceID) const {
    std::lock_guard lock(mutex_);
    const auto* s = find(sequenceID);
    return s && s->computeLogprob;
}

std::vector<std::int32_t> ScriptedInferenceEngine::tokenHistory(std::int32_t sequenceID) const {
    std::lock_guard lock(mutex_);
    const auto* s = find(sequenceID);
    return s ? s->tokenHistory : std::vector<std::int32_t>();
}

std::optional<std::int32_t> ScriptedInferenceEngine::liveSequence() const {
    std::lock_guard lock(mutex_);
    return slot_ ? std::optional(slot_->id) : std::nullopt;
}

std::string ScriptedInferenceEngine::loadedPath() const {
    std::lock_guard lock(mutex_);
    return loaded_ ? path_ : std::string();
}

int ScriptedInferenceEngine::loadCount() const {
    std::lock_guard lock(mutex_);
    return loads_;
}

int ScriptedInferenceEngine::unloadCount() const {
    std::lock_guard lock(mutex_);
    return unloads_;
}

ScriptedInferenceEngine::Sequence* ScriptedInferenceEngine::find(std::int32_t id) const {
    return slot_ && slot_->id == id ? slot_.get() : nullptr;
}

std::int32_t ScriptedInferenceEngine::loadModel(const char* path, std::int32_t gpuLayers,
                                                std::int32_t contextWindowTokens, std::int32_t batchSize) {
    std::lock_guard lock(mutex_);
    if (path == nullptr) return 1;
    if (loaded_ && path_ == path) return 0;
    if (loaded_) {
        slot_.reset();
        loaded_ = false;
        ++unloads_;
    }
    ++loads_;
    if (loadResult_ != 0) return 1;
    loaded_ = true;
    path_ = path;
    gpuLayers_ = gpuLayers;
    contextWindowTokens_ = contextWindowTokens;
    batchSize_ = batchSize;
    return 0;
}

void ScriptedInferenceEngine::unloadModel() {
    std::lock_guard lock(mutex_);
    slot_.reset();
    if (loaded_) ++unloads_;
    loaded_ = false;
    path_.clear();
}

std::int32_t ScriptedInferenceEngine::getContextWindowTokens() const {
    std::lock_guard lock(mutex_);
    return contextWindowTokens_;
}
std::int32_t ScriptedInferenceEngine::getBatchSize() const {
    std::lock_guard lock(mutex_);
    return batchSize_;
}
std::int32_t ScriptedInferenceEngine::getThreadCount() const { return 4; }
std::int32_t ScriptedInferenceEngine::getGPULayerCount() const {
    std::lock_guard lock(mutex_);
    return gpuLayers_;
}

std::int32_t ScriptedInferenceEngine::createSequence(SamplingConfig config) {
    std::lock_guard lock(mutex_);
    if (!loaded_ || slot_ || createFails_) return -1;
    created_.push_back(config);
    slot_ = std::make_unique<Sequence>();
    slot_->id = nextID_++;
    slot_->config = config;
    return slot_->id;
}

bool ScriptedInferenceEngine::updateSampling(std::int32_t sequenceID, SamplingConfig config) {
    std::lock_guard lock(mutex_);
    auto* s = loaded_ ? find(sequenceID) : nullptr;
    if (s == nullptr) return false;
    updated_.push_back(config);
    s->config = config;
    return true;
}

void ScriptedInferenceEngine::destroySequence(std::int32_t sequenceID) {
    std::lock_guard lock(mutex_);
    if (find(sequenceID) == nullptr) return;
    destroyed_.push_back(sequenceID);
    slot_.reset();
}

void ScriptedInferenceEngine::cancelSequence(std::int32_t sequenceID) {
    std::lock_guard lock(mutex_);
    if (auto* s = find(sequenceID)) s->cancelled.store(true);
}

void ScriptedInferenceEngine::setForceWordContinuation(std::int32_t sequenceID, bool on) {
    std::lock_guard lock(mutex_);
    if (auto* s = find(sequenceID)) s->forceWordContinuation = on;
}

void ScriptedInferenceEngine::setComputeLogprob(std::int32_t sequenceID, bool on) {
    std::lock_guard lock(mutex_);
    if (auto* s = find(sequenceID)) s->computeLogprob = on;
}

CacheDiagnostics ScriptedInferenceEngine::getCacheDiagnostics(std::int32_t sequenceID) const {
    std::lock_guard lock(mutex_);
    const auto* s = find(sequenceID);
    if (s == nullptr) return {};
    return {s->positionCount, 0, 0, 0, partialState_};
}

std::vector<std::int32_t> ScriptedInferenceEngine::tokenize(const char* text, std::int32_t length) const {
    std::lock_guard lock(mutex_);
    if (text == nullptr || length <= 0 || !loaded_) return {};
    const std::string_view input(text, static_cast<std::size_t>(length));
    if (auto it = tokenizations_.find(std::string(input)); it != tokenizations_.end()) return it->second;
    std::vector<std::int32_t> tokens;
    if (beginToken_) tokens.push_back(*beginToken_);
    std::size_t at = 0;
    while (at < input.size()) {
        std::int32_t best = -1;
        std::size_t bestLength = 0;
        for (const auto& [id, piece] : pieces_) {
            if (piece.size() > bestLength && input.substr(at).starts_with(piece)) {
                best = id;
                bestLength = piece.size();
            }
        }
        if (best < 0) return {};
        tokens.push_back(best);
        at += bestLength;
    }
    return tokens;
}

std::optional<ScriptedInferenceEngine::Step> ScriptedInferenceEngine::nextStep(Sequence& sequence) {
    if (steps_.empty()) return std::nullopt;
    Step step = steps_.front();
    steps_.pop_front();
    if (!sequence.completionPrefix.empty() && !step.endOfGeneration) {
        auto it = pieces_.find(step.token);
        const std::string piece = it == pieces_.end() ? std::string() : it->second;
        if (!sequence.completionPrefix.consume(piece)) return std::nullopt;
        step.argmaxIsEndOfGeneration = false;
    }
    return step;
}

std::int32_t ScriptedInferenceEngine::decodePrompt(std::int32_t sequenceID, const std::int32_t* tokens,
                                                   std::int32_t count, std::int32_t start) {
    std::function<void(std::int32_t)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = stepHook_;
    }
    if (hook) hook(sequenceID);
    std::lock_guard lock(mutex_);
    if (!loaded_) return decode_result::noModel;
    if (tokens == nullptr || count <= 0) return decode_result::success;
    DecodeCall call{sequenceID, std::vector<std::int32_t>(tokens, tokens + count), start, decode_result::success};
    auto record = [&](std::int32_t result) {
        call.result = result;
        decodes_.push_back(call);
        return result;
    };
    auto* s = find(sequenceID);
    if (s == nullptr || start < 0 || !s->valid || start != s->positionCount) return record(decode_result::failure);
    if (s->cancelled.load()) return record(decode_result::cancelled);
    if (!decodeResults_.empty()) {
        const std::int32_t scripted = decodeResults_.front();
        decodeResults_.pop_front();
        if (scripted != decode_result::success) {
            if (scripted == decode_result::failure) s->valid = false;
            return record(scripted);
        }
    }
    s->tokenHistory.insert(s->tokenHistory.end(), tokens, tokens + count);
    s->positionCount = start + count;
    s->lastToken.reset();
    const bool prefixPending = !s->completionPrefix.empty();
    s->pending = nextStep(*s);
    if (!s->pending && prefixPending) return record(decode_result::failure);
    if (!s->pending) s->pending = Step{0, true, 0.0f, false};
    if (s->forceWordContinuation && !prefixPending) s->forceWordContinuation = false;
    return record(decode_result::success);
}

std::int32_t ScriptedInferenceEngine::decodeHealedPrompt(std::int32_t sequenceID, const std::int32_t* tokens,
                                                         std::int32_t count, std::int32_t start,
                                                         std::int32_t promptEnd) {
    if (promptEnd <= start || promptEnd > start + count) {
        std::lock_guard lock(mutex_);
        return loaded_ ? decode_result::failure : decode_result::noModel;
    }
    return decodePrompt(sequenceID, tokens, promptEnd - start, start);
}

std::span<const std::int32_t> ScriptedInferenceEngine::sequenceTokens(std::int32_t sequenceID) const {
    std::lock_guard lock(mutex_);
    const auto* s = find(sequenceID);
    if (s == nullptr) return {};
    return s->tokenHistory;
}

std::int32_t ScriptedInferenceEngine::keptLogitsThrough(std::int32_t, std::int32_t position) const {
    return position - 1;
}

std::vector<std::int32_t> ScriptedInferenceEngine::tokenizeContinuation(const char*, std::int32_t) const { return {}; }

SampleStep ScriptedInferenceEngine::sampleNext(std::int32_t sequenceID) {
    std::function<void(std::int32_t)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = stepHook_;
    }
    if (hook) hook(sequenceID);
    std::lock_guard lock(mutex_);
    SampleStep out;
    auto* s = loaded_ ? find(sequenceID) : nullptr;
    if (s == nullptr || !s->valid) {
        out.endOfGeneration = true;
        out.failed = true;
        return out;
    }
    if (s->cancelled.load()) {
        out.cancelled = true;
        return out;
    }
    if (s->lastToken && !s->pending && !steps_.empty() && steps_.front().fails) {
        steps_.pop_front();
        s->valid = false;
        out.endOfGeneration = true;
        out.failed = true;
        return out;
    }
    std::optional<Step> step;
    if (s->pending) {
        step = s->pending;
        s->pending.reset();
    } else if (s->lastToken) {
        s->tokenHistory.push_back(*s->lastToken);
        s->positionCount += 1;
        s->lastToken.reset();
        step = nextStep(*s);
    }
    if (!step) {
        out.endOfGeneration = true;
        return out;
    }
    out.token = step->token;
    out.argmaxIsEndOfGeneration = step->argmaxIsEndOfGeneration;
    if (step->endOfGeneration) {
        out.endOfGeneration = true;
        return out;
    }
    auto it = pieces_.find(step->token);
    s->pieceBuffer = it == pieces_.end() ? std::string() : it->second;
    out.piece = s->pieceBuffer.data();
    out.pieceLength = static_cast<std::int32_t>(s->pieceBuffer.size());
    out.logprob = s->computeLogprob ? step->logprob : 0.0f;
    s->lastToken = step->token;
    return out;
}

bool ScriptedInferenceEngine::trimKV(std::int32_t sequenceID, std::int32_t keep) {
    std::lock_guard lock(mutex_);
    auto* s = loaded_ ? find(sequenceID) : nullptr;
    if (s == nullptr || !s->valid || keep < 0 || keep > s->positionCount) return false;
    trims_.emplace_back(sequenceID, keep);
    if (trimFails_) return false;
    s->positionCount = keep;
    s->tokenHistory.resize(static_cast<std::size_t>(keep));
    s->pending.reset();
    s->lastToken.reset();
    s->cancelled.store(false);
    return true;
}

void ScriptedInferenceEngine::setCompletionPrefix(std::int32_t sequenceID, const char* bytes, std::int32_t length) {
    std::lock_guard lock(mutex_);
    auto* s = find(sequenceID);
    if (s == nullptr) return;
    if (bytes == nullptr || length < 1) {
        s->completionPrefix.clear();
    } else {
        s->completionPrefix.reset(std::string_view(bytes, static_cast<std::size_t>(length)));
    }
}

std::string ScriptedInferenceEngine::tokenPiece(std::int32_t token) const {
    std::lock_guard lock(mutex_);
    auto it = pieces_.find(token);
    return it == pieces_.end() ? std::string() : it->second;
}

}  // namespace dravel
