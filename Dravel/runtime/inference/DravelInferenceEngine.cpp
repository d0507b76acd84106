#include "Dravel/runtime/inference/DravelInferenceEngine.h"

#include "Dravel/runtime/inference/AvailableProcessors.h"
#include "Dravel/runtime/inference/InferenceVocabulary.h"
#include "Dravel/runtime/inference/KeptLogitsRows.h"
#include "Dravel/runtime/inference/TokenPrefix.h"

#include <ggml-cpu.h>
#include <llama.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <utility>


namespace dravel {
namespace {

constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();
constexpr std::int32_t kCheckpointDistance = 8;
constexpr std::size_t kMaximumCheckpointBytes = 134'217'728;  // 128 MiB
constexpr llama_state_seq_flags kPartialStateFlags = 1;
constexpr llama_state_seq_flags kCheckpointStateFlags = 3;
constexpr std::int32_t kPenaltyWindow = 64;
constexpr llama_seq_id kSequence = 0;
// Kept logits rows: about this much memory per sequence, within these slots.
constexpr std::size_t kKeptLogitsBudgetBytes = 4u << 20;
// A healed-away tail is at most 16 bytes, so at most 16 tokens; a longer one
// is checked only that far. A batch asks for the logits of the prompt's end
// and of each tail token, and the context reserves its output for no more.
constexpr std::int32_t kMaximumTailTokens = 16;
constexpr std::uint32_t kMaximumOutputsPerBatch = kMaximumTailTokens + 1;
// Enough for a prompt's end, the longest tail and the next row.
constexpr std::size_t kMinimumKeptRows = 18;
constexpr std::size_t kMaximumKeptRows = 64;

void discardLlamaLog(ggml_log_level, const char*, void*) {}

struct BatchDeleter {
    void operator()(llama_batch* batch) const {
        llama_batch_free(*batch);
        delete batch;
    }
};

}  // namespace

struct InferenceSequence {
    std::int32_t id = 0;
    llama_sampler* sampler = nullptr;
    // Positions that make up the sequence. `tokenHistory` may hold more: a
    // trim or a tail that was not reproduced sets the positions after it
    // aside, still in model memory with their kept rows, until the next
    // decode removes them or a trim takes them back (the next prompt may
    // well go on with the same tokens).
    std::int32_t positionCount = 0;
    // Set from any thread by `cancelSequence`, read by the decoder without the slot lock.
    std::atomic<bool> cancelled{false};
    std::string pieceBuffer;
    bool valid = true;
    std::vector<std::int32_t> tokenHistory;
    std::vector<std::uint8_t> checkpointData;
    std::uint64_t checkpointBytes = 0;
    std::int32_t checkpointPosition = 0;
    std::int32_t restoreReplayedTokens = 0;
    TokenPrefix completionPrefix;
    bool singleLine = false;
    // Tokens sampled ahead by the prompt's decode, handed out in order by
    // `sampleNext` without a decode: the healed-away tail as far as it was
    // reproduced (already in memory), then the first token after it.
    struct DecidedToken {
        std::int32_t token = 0;
        float logprob = 0.0f;
        bool argmaxIsEnd = false;
        bool inMemory = false;        // decoded with the prompt; not to be decoded again
        bool endsGeneration = false;  // no token could continue the completion prefix
    };
    std::vector<DecidedToken> decided;
    std::size_t decidedNext = 0;
    std::int32_t lastToken = 0;
    bool hasLastToken = false;
    bool forceWordContinuation = false;
    bool computeLogprob = true;
    KeptLogitsRows keptRows;

    bool hasPendingToken() const { return decidedNext < decided.size(); }

    ~InferenceSequence() {
        if (sampler != nullptr) llama_sampler_free(sampler);
    }
};

struct DravelInferenceEngine::State {
    llama_model* model = nullptr;
    const llama_vocab* vocab = nullptr;
    bool backendInitialized = false;
    std::string modelPath;
    llama_context* context = nullptr;
    // Without a pool attached, ggml starts and joins its worker threads on
    // every decode; one pool per context keeps them for the context's life.
    ggml_threadpool* threadPool = nullptr;
    std::int32_t contextWindowTokens = 0;
    std::int32_t batchSize = 0;
    std::int32_t threadCount = 0;
    std::int32_t gpuLayerCount = 0;
    std::int32_t threadCountOverride = 0;  // 0: the physical core count
    bool usesPartialStateCheckpoints = false;
    InferenceVocabulary vocabulary;
    mutable std::mutex slotMutex;
    std::unique_ptr<InferenceSequence> slot;
    std::int32_t nextSequenceID = 1;
    std::mutex decodeMutex;
    // One batch of `batchSize` tokens, reused by every decode under `decodeMutex`.
    std::unique_ptr<llama_batch, BatchDeleter> batch;
    // The row being sampled, with its masks, and the sampler's candidates;
    // reused by every step under `decodeMutex`.
    std::vector<float> scratchRow;
    std::vector<llama_token_data> candidates;
    std::atomic<std::int64_t> decodeCount{0};

    InferenceSequence* findSequence(std::int32_t id) const {
        std::lock_guard lock(slotMutex);
        return slot && slot->id == id ? slot.get() : nullptr;
    }

    void releaseSequence() {
        std::lock_guard lock(slotMutex);
        slot.reset();
    }

    void renderIntoPieceBuffer(InferenceSequence& sequence, llama_token token) const {
        auto& buffer = sequence.pieceBuffer;
        buffer.resize(64);
        std::int32_t n = InferenceVocabulary::renderPiece(vocab, token, buffer.data(), 64, false);
        if (n < 0 && n != INT32_MIN) {
            buffer.resize(static_cast<std::size_t>(-n) + 1);
            n = InferenceVocabulary::renderPiece(vocab, token, buffer.data(), static_cast<std::int32_t>(buffer.size()),
                                                 false);
        }
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }

    llama_sampler* buildSamplerChain(const SamplingConfig& config) const {
        llama_sampler* chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
        if (chain == nullptr) return nullptr;
        auto add = [chain](llama_sampler* sampler) {
            if (sampler != nullptr) llama_sampler_chain_add(chain, sampler);
        };
        std::vector<llama_logit_bias> biases = vocabulary.bannedBiases();
        if (config.singleLine) {
            const auto& newlines = vocabulary.newlineBiases();
            biases.insert(biases.end(), newlines.begin(), newlines.end());
        }
        if (!biases.empty()) {
            add(llama_sampler_init_logit_bias(vocabulary.size(), static_cast<std::int32_t>(biases.size()),
                                              biases.data()));
        }
        if (config.repetitionPenalty > 1.0f) {
            add(llama_sampler_init_penalties(vocabulary.size(), kPenaltyWindow, config.repetitionPenalty, 0.0f, 0.0f));
        }
        if (config.temperature > 0.0f) {
            add(llama_sampler_init_temp(config.temperature));
            if (config.topK > 0) add(llama_sampler_init_top_k(config.topK));
            if (config.minP > 0.0f && config.minP < 1.0f) add(llama_sampler_init_min_p(config.minP, 1));
            if (config.topP > 0.0f && config.topP < 1.0f) add(llama_sampler_init_top_p(config.topP, 1));
            std::uint32_t seed = config.seed;
            if (seed == 0) seed = std::random_device{}();
            add(llama_sampler_init_dist(seed));
        } else {
            add(llama_sampler_init_greedy());
        }
        return chain;
    }

    // Decodes tokens[0, count) at positions start.. in batch-sized chunks; logits
    // for the last token only when asked. Caller holds `decodeMutex`.
    bool decodeRun(const std::int32_t* tokens, std::int32_t count, std::int32_t start, bool logitsForLast) {
        for (std::int32_t done = 0; done < count;) {
            const std::int32_t end = std::min(count, done + batchSize);
            fillBatch(tokens + done, end - done, start + done, logitsForLast && end == count);
            if (!decode()) return false;
            done = end;
        }
        return true;
    }

    bool decode() {
        decodeCount.fetch_add(1, std::memory_order_relaxed);
        return llama_decode(context, *batch) == 0;
    }

    // Decodes tokens[0, count) into the sequence at positions start.. (start
    // being its position count), in batch-sized chunks, with a logits row for
    // every position from `firstRowPosition` on (the row of position p comes
    // from the token at p - 1), each kept. For a model with partial state,
    // one chunk ends exactly at `checkpointAt`, where the state is saved.
    // Caller holds `decodeMutex`. One of `decode_result`.
    std::int32_t decodeIntoSequence(InferenceSequence& sequence, const std::int32_t* tokens, std::int32_t count,
                                    std::int32_t start, std::int32_t firstRowPosition, std::int32_t checkpointAt,
                                    bool ofPrompt) {
        const bool checkpoints = usesPartialStateCheckpoints;
        if (!dropSetAside(sequence)) return decode_result::failure;
        for (std::int32_t done = 0; done < count;) {
            if (sequence.cancelled.load(std::memory_order_acquire)) return decode_result::cancelled;
            std::int32_t end = std::min(count, done + batchSize);
            if (checkpoints && start + done < checkpointAt) end = std::min(end, checkpointAt - start);
            llama_batch& b = *batch;
            b.n_tokens = end - done;
            std::int32_t outputs = 0;
            for (std::int32_t i = 0; i < b.n_tokens; ++i) {
                const std::int32_t position = start + done + i;
                b.token[i] = tokens[done + i];
                b.pos[i] = position;
                b.n_seq_id[i] = 1;
                b.seq_id[i][0] = kSequence;
                b.logits[i] = position + 1 >= firstRowPosition ? 1 : 0;
                outputs += b.logits[i];
            }
            if (!decode()) {
                sequence.valid = false;
                return decode_result::failure;
            }
            sequence.tokenHistory.insert(sequence.tokenHistory.end(), tokens + done, tokens + end);
            sequence.positionCount = start + end;
            if (outputs > 0) {
                for (std::int32_t i = 0; i < b.n_tokens; ++i) {
                    if (b.logits[i] == 0) continue;
                    const float* row = llama_get_logits_ith(context, i);
                    if (row == nullptr) return decode_result::failure;
                    sequence.keptRows.store(b.pos[i] + 1, row, ofPrompt);
                }
            }
            if (checkpoints && sequence.positionCount == checkpointAt) saveCheckpoint(sequence);
            done = end;
        }
        return decode_result::success;
    }

    // Removes the positions set aside from model memory, before anything is
    // decoded after the sequence's end. Caller holds `decodeMutex`.
    bool dropSetAside(InferenceSequence& sequence) {
        const auto end = static_cast<std::size_t>(sequence.positionCount);
        if (sequence.tokenHistory.size() <= end) return true;
        if (!llama_memory_seq_rm(llama_get_memory(context), kSequence, sequence.positionCount, -1)) {
            sequence.valid = false;
            return false;
        }
        sequence.tokenHistory.resize(end);
        sequence.keptRows.dropAfter(sequence.positionCount);
        return true;
    }

    struct Sampled {
        llama_token token = 0;
        float logprob = 0.0f;
        bool argmaxIsEnd = false;
        bool ok = false;  // false: no token can continue the completion prefix
    };

    // Samples one token from a kept row, which stays as it is: the masks of
    // this step go to a copy. The sampler sees the same candidates in the
    // same order as llama.cpp's own sampling from a context's logits.
    // Caller holds `decodeMutex`.
    Sampled sampleFromRow(InferenceSequence& sequence, const float* row, bool firstOfPrompt) {
        Sampled sampled;
        scratchRow.assign(row, row + vocabulary.size());
        float* masked = scratchRow.data();
        const bool prefixEmpty = sequence.completionPrefix.empty();
        if (firstOfPrompt && prefixEmpty && sequence.forceWordContinuation) {
            vocabulary.maskWordContinuationStarts(masked);
            sequence.forceWordContinuation = false;
        }
        if (!prefixEmpty && !vocabulary.keepOnlyHealingMatches(sequence.completionPrefix.remaining(),
                                                               sequence.singleLine, masked))
            return sampled;
        candidates.resize(static_cast<std::size_t>(vocabulary.size()));
        for (llama_token id = 0; id < vocabulary.size(); ++id)
            candidates[static_cast<std::size_t>(id)] = {id, masked[id], 0.0f};
        llama_token_data_array array{candidates.data(), candidates.size(), -1, false};
        llama_sampler_apply(sequence.sampler, &array);
        if (array.selected < 0 || static_cast<std::size_t>(array.selected) >= array.size) return sampled;
        sampled.token = array.data[array.selected].id;
        llama_sampler_accept(sequence.sampler, sampled.token);
        if (!prefixEmpty && !sequence.completionPrefix.consume(vocabulary.piece(sampled.token))) return sampled;
        sampled.logprob = sequence.computeLogprob ? vocabulary.logprob(masked, sampled.token) : 0.0f;
        sampled.argmaxIsEnd = prefixEmpty ? vocabulary.argmaxIsEnd(masked) : false;
        sampled.ok = true;
        return sampled;
    }

    void fillBatch(const std::int32_t* tokens, std::int32_t count, std::int32_t start, bool logitsForLast) {
        llama_batch& b = *batch;
        b.n_tokens = count;
        for (std::int32_t i = 0; i < count; ++i) {
            b.token[i] = tokens[i];
            b.pos[i] = start + i;
            b.n_seq_id[i] = 1;
            b.seq_id[i][0] = kSequence;
            b.logits[i] = (logitsForLast && i == count - 1) ? 1 : 0;
        }
    }

    void discardCheckpoint(InferenceSequence& sequence) const {
        sequence.checkpointData.clear();
        sequence.checkpointData.shrink_to_fit();
        sequence.checkpointBytes = 0;
        sequence.checkpointPosition = 0;
    }

    void saveCheckpoint(InferenceSequence& sequence) const {
        discardCheckpoint(sequence);
        if (!usesPartialStateCheckpoints || sequence.positionCount <= 0) return;
        const std::size_t partial = llama_state_seq_get_size_ext(context, kSequence, kPartialStateFlags);
        if (partial < 1 || partial > kMaximumCheckpointBytes) return;
        const std::size_t size = llama_state_seq_get_size_ext(context, kSequence, kCheckpointStateFlags);
        if (size == 0) return;
        sequence.checkpointData.resize(size);
        const std::size_t copied = llama_state_seq_get_data_ext(context, sequence.checkpointData.data(), size,
                                                                kSequence, kCheckpointStateFlags);
        if (copied == size) {
            sequence.checkpointBytes = partial;
            sequence.checkpointPosition = sequence.positionCount;
        } else {
            sequence.checkpointData.clear();
        }
    }

    bool restoreCheckpoint(InferenceSequence& sequence, std::int32_t keep) {
        if (sequence.checkpointData.empty()) return false;
        const std::int32_t replay = keep - sequence.checkpointPosition;
        if (replay < 0 || replay > kCheckpointDistance) return false;
        if (keep > static_cast<std::int32_t>(sequence.tokenHistory.size())) return false;
        const std::size_t size = sequence.checkpointData.size();
        if (llama_state_seq_set_data_ext(context, sequence.checkpointData.data(), size, kSequence,
                                         kCheckpointStateFlags) != size) {
            return false;
        }
        if (!llama_memory_seq_rm(llama_get_memory(context), kSequence, sequence.checkpointPosition, -1)) {
            return false;
        }
        if (replay == 0) {
            sequence.restoreReplayedTokens = 0;
            return true;
        }
        if (!decodeRun(sequence.tokenHistory.data() + sequence.checkpointPosition, replay,
                       sequence.checkpointPosition, false)) {
            sequence.valid = false;
            return false;
        }
        sequence.restoreReplayedTokens = replay;
        return true;
    }

    void unload() {
        releaseSequence();
        batch.reset();
        if (context != nullptr) {
            llama_free(context);
            context = nullptr;
        }
        if (threadPool != nullptr) {
            ggml_threadpool_free(threadPool);
            threadPool = nullptr;
        }
        if (model != nullptr) {
            llama_model_free(model);
            model = nullptr;
        }
        vocab = nullptr;
        vocabulary.rebuild(nullptr);
        modelPath.clear();
        usesPartialStateCheckpoints = false;
        if (backendInitialized) {
            llama_backend_free();
            backendInitialized = false;
        }
    }
};

std::int32_t DravelInferenceEngine::threadCountFor(std::int32_t physicalCores, unsigned logicalProcessors) {
    return AvailableProcessors{logicalProcessors, physicalCores}.decodingThreads();
}

bool DravelInferenceEngine::isTemplateOrFillInMiddlePiece(std::string_view piece) {
    return InferenceVocabulary::isTemplateOrFillInMiddlePiece(piece);
}

DravelInferenceEngine::DravelInferenceEngine() : state_(std::make_unique<State>()) {}

DravelInferenceEngine::DravelInferenceEngine(std::int32_t threadCountOverride) : DravelInferenceEngine() {
    state_->threadCountOverride = std::max<std::int32_t>(1, threadCountOverride);
}

DravelInferenceEngine::~DravelInferenceEngine() {
    if (state_) state_->unload();
}

DravelInferenceEngine::DravelInferenceEngine(DravelInferenceEngine&& other) noexcept = default;

DravelInferenceEngine& DravelInferenceEngine::operator=(DravelInferenceEngine&& other) noexcept {
    if (this != &other) {
        if (state_) state_->unload();
        state_ = std::move(other.state_);
    }
    return *this;
}

std::int32_t DravelInferenceEngine::loadModel(const char* path, std::int32_t gpuLayers,
                                              std::int32_t contextWindowTokens, std::int32_t batchSize) {
    if (!state_ || path == nullptr) return 1;
    State& s = *state_;
    if (s.model != nullptr && s.modelPath == path) return 0;
    if (s.model != nullptr) s.unload();
    // A batch of no tokens could never make progress through a prompt.
    if (batchSize < 1) return 1;
    if (!s.backendInitialized) {
        llama_log_set(discardLlamaLog, nullptr);
        llama_backend_init();
        s.backendInitialized = true;
    }
    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = gpuLayers;
    // Memory mapping on, locking off: this release folds both into one mode.
    modelParams.load_mode = LLAMA_LOAD_MODE_MMAP;
    modelParams.check_tensors = false;
    s.model = llama_model_load_from_file(path, modelParams);
    if (s.model == nullptr) return 1;
    s.vocab = llama_model_get_vocab(s.model);
    if (s.vocab == nullptr) {
        llama_model_free(s.model);
        s.model = nullptr;
        return 1;
    }
    s.modelPath = path;
    s.contextWindowTokens = contextWindowTokens;
    s.batchSize = batchSize;
    s.gpuLayerCount = gpuLayers;
    s.usesPartialStateCheckpoints = llama_model_is_recurrent(s.model) || llama_model_is_hybrid(s.model);
    if (s.threadCountOverride > 0) {
        s.threadCount = s.threadCountOverride;
    } else {
        s.threadCount = AvailableProcessors::ofThisProcess().decodingThreads();
    }

    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = static_cast<std::uint32_t>(contextWindowTokens);
    contextParams.n_batch = static_cast<std::uint32_t>(batchSize);
    contextParams.n_ubatch = static_cast<std::uint32_t>(batchSize);
    contextParams.n_seq_max = 1;
    contextParams.n_threads = s.threadCount;
    contextParams.n_threads_batch = s.threadCount;
    contextParams.offload_kqv = true;
    contextParams.swa_full = true;
    // Logits for all of a batch would take vocabulary × batch floats of
    // compute buffer that no decode here ever asks for.
    contextParams.n_outputs_max = kMaximumOutputsPerBatch;
    s.context = llama_init_from_model(s.model, contextParams);
    if (s.context == nullptr) {
        llama_model_free(s.model);
        s.model = nullptr;
        s.vocab = nullptr;
        s.modelPath.clear();
        return 1;
    }
    ggml_threadpool_params poolParams = ggml_threadpool_params_default(s.threadCount);
    s.threadPool = ggml_threadpool_new(&poolParams);
    if (s.threadPool != nullptr) llama_attach_threadpool(s.context, s.threadPool, s.threadPool);
    s.batch.reset(new llama_batch(llama_batch_init(batchSize, 0, 1)));
    s.vocabulary.rebuild(s.vocab);
    return 0;
}

void DravelInferenceEngine::unloadModel() {
    if (state_) state_->unload();
}

std::int32_t DravelInferenceEngine::getContextWindowTokens() const { return state_ ? state_->contextWindowTokens : 0; }
std::int32_t DravelInferenceEngine::getBatchSize() const { return state_ ? state_->batchSize : 0; }
std::int32_t DravelInferenceEngine::getThreadCount() const { return state_ ? state_->threadCount : 0; }
std::int32_t DravelInferenceEngine::getGPULayerCount() const { return state_ ? state_->gpuLayerCount : 0; }

std::int32_t DravelInferenceEngine::createSequence(SamplingConfig config) {
    if (!state_ || state_->model == nullptr || state_->context == nullptr) return -1;
    State& s = *state_;
    std::lock_guard lock(s.slotMutex);
    if (s.slot) return -1;
    llama_sampler* chain = s.buildSamplerChain(config);
    if (chain == nullptr) return -1;
    auto sequence = std::make_unique<InferenceSequence>();
    sequence->id = s.nextSequenceID++;
    sequence->sampler = chain;
    const auto rowLength = static_cast<std::size_t>(s.vocabulary.size());
    sequence->keptRows = KeptLogitsRows(
        rowLength, KeptLogitsRows::slotCountFor(rowLength, kKeptLogitsBudgetBytes, kMinimumKeptRows, kMaximumKeptRows));
    sequence->decided.reserve(kMinimumKeptRows);
    sequence->singleLine = config.singleLine;
    s.slot = std::move(sequence);
    return s.slot->id;
}

bool DravelInferenceEngine::updateSampling(std::int32_t sequenceID, SamplingConfig config) {
    if (!state_ || state_->model == nullptr || state_->context == nullptr) return false;
    State& s = *state_;
    llama_sampler* chain = s.buildSamplerChain(config);
    if (chain == nullptr) return false;
    std::lock_guard slotLock(s.slotMutex);
    std::lock_guard decodeLock(s.decodeMutex);
    if (!s.slot || s.slot->id != sequenceID) {
        llama_sampler_free(chain);
        return false;
    }
    llama_sampler_free(s.slot->sampler);
    s.slot->sampler = chain;
    s.slot->singleLine = config.singleLine;
    return true;
}

void DravelInferenceEngine::destroySequence(std::int32_t sequenceID) {
    if (!state_) return;
    State& s = *state_;
    std::lock_guard slotLock(s.slotMutex);
    if (!s.slot || s.slot->id != sequenceID) return;
    if (s.context != nullptr) {
        std::lock_guard decodeLock(s.decodeMutex);
        llama_memory_seq_rm(llama_get_memory(s.context), kSequence, 0, -1);
    }
    s.slot.reset();
}

void DravelInferenceEngine::cancelSequence(std::int32_t sequenceID) {
    if (!state_) return;
    std::lock_guard lock(state_->slotMutex);
    if (state_->slot && state_->slot->id == sequenceID) {
        state_->slot->cancelled.store(true, std::memory_order_release);
    }
}

void DravelInferenceEngine::setForceWordContinuation(std::int32_t sequenceID, bool on) {
    if (!state_) return;
    if (auto* sequence = state_->findSequence(sequenceID)) sequence->forceWordContinuation = on;
}

void DravelInferenceEngine::setComputeLogprob(std::int32_t sequenceID, bool on) {
    if (!state_) return;
    if (auto* sequence = state_->findSequence(sequenceID)) sequence->computeLogprob = on;
}

CacheDiagnostics DravelInferenceEngine::getCacheDiagnostics(std::int32_t sequenceID) const {
    if (!state_) return {};
    const auto* sequence = state_->findSequence(sequenceID);
    if (sequence == nullptr) return {};
    return {sequence->positionCount, sequence->checkpointPosition, sequence->checkpointBytes,
            sequence->restoreReplayedTokens, state_->usesPartialStateCheckpoints};
}

std::vector<std::int32_t> DravelInferenceEngine::tokenize(const char* text, std::int32_t length) const {
    if (length <= 0 || text == nullptr || !state_ || state_->vocab == nullptr) return {};
    return state_->vocabulary.tokenize(text, length, llama_vocab_get_add_bos(state_->vocab));
}

std::int32_t DravelInferenceEngine::decodePrompt(std::int32_t sequenceID, const std::int32_t* tokens,
                                                 std::int32_t count, std::int32_t start) {
    if (!state_ || state_->model == nullptr || state_->context == nullptr) return decode_result::noModel;
    if (tokens == nullptr || count <= 0) return decode_result::success;
    if (start > INT32_MAX - count) return decode_result::failure;
    return decodeHealedPrompt(sequenceID, tokens, count, start, start + count);
}

std::int32_t DravelInferenceEngine::decodeHealedPrompt(std::int32_t sequenceID, const std::int32_t* tokens,
                                                       std::int32_t count, std::int32_t start, std::int32_t promptEnd) {
    if (!state_ || state_->model == nullptr || state_->context == nullptr) return decode_result::noModel;
    State& s = *state_;
    if (count < 0 || (count > 0 && tokens == nullptr)) return decode_result::failure;
    InferenceSequence* sequence = s.findSequence(sequenceID);
    if (sequence == nullptr || start < 0 || !sequence->valid || start != sequence->positionCount ||
        start > static_cast<std::int32_t>(sequence->tokenHistory.size()) || start > INT32_MAX - count) {
        return decode_result::failure;
    }
    const std::int32_t end = start + count;
    if (promptEnd < 1 || promptEnd > end) return decode_result::failure;
    if (sequence->cancelled.load(std::memory_order_acquire)) return decode_result::cancelled;

    std::lock_guard decodeLock(s.decodeMutex);
    sequence->decided.clear();
    sequence->decidedNext = 0;
    sequence->hasLastToken = false;
    sequence->keptRows.beginPrompt(promptEnd, start);
    // A model with partial state cannot take tail tokens back out of memory,
    // so it decodes the prompt alone and replays the tail token by token.
    const bool checkpoints = s.usesPartialStateCheckpoints;
    const std::int32_t tailEnd = checkpoints ? promptEnd : std::min(end, promptEnd + kMaximumTailTokens);
    if (checkpoints && start > promptEnd) return decode_result::failure;
    // Positions in memory from the prompt's end on are sampled from their kept rows.
    if (start >= promptEnd && sequence->keptRows.keptThrough(promptEnd) < start) return decode_result::failure;
    // The token at `position`, in memory or still to decode.
    const auto tokenAt = [&](std::int32_t position) {
        return position < start ? sequence->tokenHistory[static_cast<std::size_t>(position)] : tokens[position - start];
    };
    // Decodes whatever of the prompt and its tail is not in memory yet, with
    // a row for every position from `firstRow` on.
    const auto decodeRest = [&](std::int32_t firstRow) {
        const std::int32_t from = sequence->positionCount;
        if (from >= tailEnd) return decode_result::failure;  // a row is missing that no decode can give
        const std::int32_t checkpointAt = std::max(from, promptEnd - kCheckpointDistance);
        if (checkpoints && promptEnd - from <= kCheckpointDistance) s.saveCheckpoint(*sequence);
        return s.decodeIntoSequence(*sequence, tokens + (from - start), tailEnd - from, from, firstRow, checkpointAt,
                                    true);
    };

    if (start < promptEnd || sequence->keptRows.row(promptEnd) == nullptr) {
        if (const std::int32_t result = decodeRest(promptEnd); result != decode_result::success) return result;
    }
    llama_sampler_reset(sequence->sampler);
    for (std::int32_t i = 0; i < promptEnd; ++i) {
        llama_sampler_accept(sequence->sampler, sequence->tokenHistory[static_cast<std::size_t>(i)]);
    }

    // Sample from the prompt's end; while the samples reproduce the tail,
    // the row after each tail token is at hand (kept, or from one decode of
    // the whole rest of the tail).
    // The kept row of `position`: of the sequence's own positions, or of the
    // next one set aside when its token is the prompt's (then taken back).
    const auto rowAt = [&](std::int32_t position) -> const float* {
        if (position <= sequence->positionCount) return sequence->keptRows.row(position);
        if (position != sequence->positionCount + 1 ||
            position > static_cast<std::int32_t>(sequence->tokenHistory.size()) ||
            sequence->tokenHistory[static_cast<std::size_t>(position - 1)] != tokenAt(position - 1)) {
            return nullptr;
        }
        const float* row = sequence->keptRows.row(position);
        if (row != nullptr) sequence->positionCount = position;
        return row;
    };
    for (std::int32_t position = promptEnd;; ++position) {
        const float* row = rowAt(position);
        if (row == nullptr) {
            if (const std::int32_t result = decodeRest(position); result != decode_result::success) return result;
            row = sequence->keptRows.row(position);
            if (row == nullptr) return decode_result::failure;
        }
        const bool first = position == promptEnd;
        const State::Sampled sampled = s.sampleFromRow(*sequence, row, first);
        if (!sampled.ok) {
            // No token fits the rest of the completion prefix: before any
            // token the prompt cannot be healed; later the generation ends.
            if (first) return decode_result::failure;
            sequence->decided.push_back({0, 0.0f, false, false, true});
            sequence->positionCount = std::min(sequence->positionCount, position);
            break;
        }
        const bool reproducesTail = position < tailEnd && sampled.token == tokenAt(position);
        sequence->decided.push_back({sampled.token, sampled.logprob, sampled.argmaxIsEnd, reproducesTail, false});
        if (!reproducesTail) {
            // Tail tokens in memory from here on were not reproduced: set
            // aside (the next prompt may take them back).
            sequence->positionCount = std::min(sequence->positionCount, position);
            break;
        }
    }
    return decode_result::success;
}

SampleStep DravelInferenceEngine::sampleNext(std::int32_t sequenceID) {
    SampleStep step;
    if (!state_ || state_->model == nullptr || state_->vocab == nullptr || state_->context == nullptr) {
        step.endOfGeneration = true;
        step.failed = true;
        return step;
    }
    State& s = *state_;
    InferenceSequence* sequence = s.findSequence(sequenceID);
    if (sequence == nullptr || !sequence->valid) {
        step.endOfGeneration = true;
        step.failed = true;
        return step;
    }
    if (sequence->cancelled.load(std::memory_order_acquire)) {
        step.cancelled = true;
        return step;
    }
    if (sequence->hasPendingToken()) {
        const InferenceSequence::DecidedToken decided = sequence->decided[sequence->decidedNext++];
        step.token = decided.token;
        step.argmaxIsEndOfGeneration = decided.argmaxIsEnd;
        sequence->hasLastToken = false;
        if (decided.endsGeneration || s.vocabulary.isEnd(decided.token)) {
            step.endOfGeneration = true;
            return step;
        }
        s.renderIntoPieceBuffer(*sequence, decided.token);
        if (!decided.inMemory) {
            sequence->lastToken = decided.token;
            sequence->hasLastToken = true;
        }
        step.piece = sequence->pieceBuffer.data();
        step.pieceLength = static_cast<std::int32_t>(sequence->pieceBuffer.size());
        step.logprob = decided.logprob;
        return step;
    }
    if (!sequence->hasLastToken) {
        step.endOfGeneration = true;
        return step;
    }

    std::lock_guard decodeLock(s.decodeMutex);
    s.fillBatch(&sequence->lastToken, 1, sequence->positionCount, true);
    if (!s.dropSetAside(*sequence) || !s.decode()) {
        sequence->valid = false;
        step.endOfGeneration = true;
        step.failed = true;
        return step;
    }
    sequence->tokenHistory.push_back(sequence->lastToken);
    sequence->positionCount += 1;
    sequence->hasLastToken = false;
    const float* decodedRow = llama_get_logits_ith(s.context, -1);
    if (decodedRow != nullptr) sequence->keptRows.store(sequence->positionCount, decodedRow, false);
    if (sequence->cancelled.load(std::memory_order_acquire)) {
        // The last token is in memory now; it must never be decoded twice.
        step.cancelled = true;
        return step;
    }
    if (decodedRow == nullptr) {
        step.endOfGeneration = true;
        step.failed = true;
        return step;
    }
    const State::Sampled sampled = s.sampleFromRow(*sequence, decodedRow, false);
    if (!sampled.ok) {
        step.endOfGeneration = true;
        return step;
    }
    step.token = sampled.token;
    step.argmaxIsEndOfGeneration = sampled.argmaxIsEnd;
    if (s.vocabulary.isEnd(sampled.token)) {
        step.endOfGeneration = true;
        return step;
    }
    s.renderIntoPieceBuffer(*sequence, sampled.token);
    step.piece = sequence->pieceBuffer.data();
    step.pieceLength = static_cast<std::int32_t>(sequence->pieceBuffer.size());
    step.logprob = sampled.logprob;
    sequence->lastToken = sampled.token;
    sequence->hasLastToken = true;
    return step;
}

bool DravelInferenceEngine::trimKV(std::int32_t sequenceID, std::int32_t keep) {
    if (!state_ || state_->context == nullptr) return false;
    State& s = *state_;
    InferenceSequence* sequence = s.findSequence(sequenceID);
    // Positions set aside may be taken back; a model with partial state
    // never sets any aside.
    const auto inMemory = static_cast<std::int32_t>(sequence == nullptr ? 0 : sequence->tokenHistory.size());
    if (sequence == nullptr || !sequence->valid || keep < 0 || keep > inMemory) return false;
    llama_memory_t memory = llama_get_memory(s.context);
    if (memory == nullptr) return false;

    std::lock_guard decodeLock(s.decodeMutex);
    sequence->restoreReplayedTokens = 0;
    bool ok = false;
    bool removed = true;
    if (keep == 0) {
        ok = llama_memory_seq_rm(memory, kSequence, -1, -1);
        s.discardCheckpoint(*sequence);
    } else if (keep == sequence->positionCount) {
        ok = true;
        removed = false;
    } else if (s.usesPartialStateCheckpoints) {
        ok = keep <= sequence->positionCount && s.restoreCheckpoint(*sequence, keep);
    } else {
        // Set aside, not removed: the next decode removes what is not taken back.
        ok = true;
        removed = false;
    }
    if (!ok) return false;
    sequence->positionCount = keep;
    if (removed) {
        sequence->tokenHistory.resize(static_cast<std::size_t>(keep));
        sequence->keptRows.dropAfter(keep);
    }
    sequence->decided.clear();
    sequence->decidedNext = 0;
    sequence->hasLastToken = false;
    sequence->cancelled.store(false, std::memory_order_release);
    return true;
}

std::int32_t DravelInferenceEngine::decodeCount() const {
    return state_ ? static_cast<std::int32_t>(state_->decodeCount.load(std::memory_order_relaxed)) : 0;
}

std::span<const std::int32_t> DravelInferenceEngine::sequenceTokens(std::int32_t sequenceID) const {
    if (!state_) return {};
    const InferenceSequence* sequence = state_->findSequence(sequenceID);
    if (sequence == nullptr) return {};
    return sequence->tokenHistory;
}

std::int32_t DravelInferenceEngine::keptLogitsThrough(std::int32_t sequenceID, std::int32_t position) const {
    if (!state_) return position - 1;
    const InferenceSequence* sequence = state_->findSequence(sequenceID);
    if (sequence == nullptr || !sequence->valid) return position - 1;
    const auto inMemory = static_cast<std::int32_t>(sequence->tokenHistory.size());
    std::int32_t through = std::min(sequence->keptRows.keptThrough(position), std::max(position - 1, inMemory));
    // A model with partial state decodes no healed-away tail ahead, so rows
    // past the prompt's end are of no use to a prompt that ends at `position`.
    if (state_->usesPartialStateCheckpoints) through = std::min(through, position);
    return through;
}

std::vector<std::int32_t> DravelInferenceEngine::tokenizeContinuation(const char* text, std::int32_t length) const {
    if (length <= 0 || text == nullptr || !state_ || state_->vocab == nullptr) return {};
    if (state_->vocabulary.addsSpacePrefix()) {
        // The tokenizer puts the space back in front that is taken off here.
        if (text[0] != ' ') return {};
        ++text;
        --length;
        if (length == 0) return {};
    }
    return state_->vocabulary.tokenize(text, length, false);
}

void DravelInferenceEngine::setCompletionPrefix(std::int32_t sequenceID, const char* bytes, std::int32_t length) {
    if (!state_) return;
    InferenceSequence* sequence = state_->findSequence(sequenceID);
    if (sequence == nullptr) return;
    if (bytes == nullptr || length < 1) {
        sequence->completionPrefix.clear();
    } else {
        sequence->completionPrefix.reset(std::string_view(bytes, static_cast<std::size_t>(length)));
    }
}

std::string DravelInferenceEngine::tokenPiece(std::int32_t token) const {
    return state_ ? state_->vocabulary.piece(token) : std::string();
}

bool DravelInferenceEngine::isModelLoaded() const { return state_ && state_->model != nullptr; }
std::int32_t DravelInferenceEngine::vocabularySize() const { return state_ ? state_->vocabulary.size() : 0; }

bool DravelInferenceEngine::isEndOfGeneration(std::int32_t token) const {
    return state_ && state_->vocab != nullptr && token >= 0 && token < state_->vocabulary.size() &&
           llama_vocab_is_eog(state_->vocab, token);
}

bool DravelInferenceEngine::isBanned(std::int32_t token) const { return state_ && state_->vocabulary.isBanned(token); }

bool DravelInferenceEngine::isNewlineBanned(std::int32_t token) const {
    return state_ && state_->vocabulary.isNewlineBanned(token);
}

bool DravelInferenceEngine::isWhitespaceLeading(std::int32_t token) const {
    return state_ && state_->vocabulary.isWhitespaceLeading(token);
}

}  // namespace dravel
