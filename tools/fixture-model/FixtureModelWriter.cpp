#include "tools/fixture-model/FixtureModelWriter.h"

#include <ggml.h>
#include <gguf.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace dravel::fixtures {
namespace {

// splitmix64: small, fast and identical on every platform.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [-1, 1).
    float symmetric() { return static_cast<float>(static_cast<double>(next() >> 11) * 0x1.0p-52 - 1.0); }

private:
    std::uint64_t state_;
};

struct GgufDeleter {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
struct GgmlDeleter {
    void operator()(ggml_context* context) const { ggml_free(context); }
};

struct TensorPlan {
    std::string name;
    std::vector<std::int64_t> shape;  // ggml order: ne0 first
    enum class Fill { random, ones, constant } fill = Fill::random;
    float scale = 0.02f;
    bool matrix = false;  // stored in half precision when asked
};

std::vector<TensorPlan> planLlama(const FixtureModelShape& s, std::int64_t vocabularySize) {
    const std::int64_t e = s.embeddingLength;
    const std::int64_t headDim = e / s.headCount;
    const std::int64_t kv = headDim * s.headCountKV;
    const std::int64_t ff = s.feedForwardLength;
    const float attentionScale = 1.0f / std::sqrt(static_cast<float>(e));
    std::vector<TensorPlan> plan;
    plan.push_back({"token_embd.weight", {e, vocabularySize}, TensorPlan::Fill::random, 1.0f, true});
    plan.push_back({"output_norm.weight", {e}, TensorPlan::Fill::ones});
    if (!s.tiedOutput) {
        plan.push_back({"output.weight", {e, vocabularySize}, TensorPlan::Fill::random, attentionScale, true});
    }
    for (std::uint32_t i = 0; i < s.blockCount; ++i) {
        const std::string b = "blk." + std::to_string(i) + ".";
        plan.push_back({b + "attn_norm.weight", {e}, TensorPlan::Fill::ones});
        plan.push_back({b + "attn_q.weight", {e, e}, TensorPlan::Fill::random, attentionScale, true});
        plan.push_back({b + "attn_k.weight", {e, kv}, TensorPlan::Fill::random, attentionScale, true});
        plan.push_back({b + "attn_v.weight", {e, kv}, TensorPlan::Fill::random, attentionScale, true});
        plan.push_back({b + "attn_output.weight", {e, e}, TensorPlan::Fill::random, attentionScale, true});
        plan.push_back({b + "ffn_norm.weight", {e}, TensorPlan::Fill::ones});
        plan.push_back({b + "ffn_gate.weight", {e, ff}, TensorPlan::Fill::random, attentionScale, true});
        plan.push_back({b + "ffn_up.weight", {e, ff}, TensorPlan::Fill::random, attentionScale, true});
        plan.push_back({b + "ffn_down.weight", {ff, e}, TensorPlan::Fill::random,
                        1.0f / std::sqrt(static_cast<float>(ff)), true});
    }
    return plan;
}

std::vector<TensorPlan> planMamba(const FixtureModelShape& s, std::int64_t vocabularySize) {
    const std::int64_t e = s.embeddingLength;
    const std::int64_t inner = s.ssmInnerSize;
    const std::int64_t state = s.ssmStateSize;
    const std::int64_t rank = s.ssmTimeStepRank;
    const std::int64_t conv = s.ssmConvKernel;
    const float scale = 1.0f / std::sqrt(static_cast<float>(e));
    std::vector<TensorPlan> plan;
    plan.push_back({"token_embd.weight", {e, vocabularySize}, TensorPlan::Fill::random, 1.0f, true});
    plan.push_back({"output_norm.weight", {e}, TensorPlan::Fill::ones});
    for (std::uint32_t i = 0; i < s.blockCount; ++i) {
        const std::string b = "blk." + std::to_string(i) + ".";
        plan.push_back({b + "attn_norm.weight", {e}, TensorPlan::Fill::ones});
        plan.push_back({b + "ssm_in.weight", {e, 2 * inner}, TensorPlan::Fill::random, scale, true});
        plan.push_back({b + "ssm_conv1d.weight", {conv, inner}, TensorPlan::Fill::random, 0.5f});
        plan.push_back({b + "ssm_conv1d.bias", {inner}, TensorPlan::Fill::random, 0.1f});
        plan.push_back({b + "ssm_x.weight", {inner, rank + 2 * state}, TensorPlan::Fill::random,
                        1.0f / std::sqrt(static_cast<float>(inner)), true});
        plan.push_back({b + "ssm_dt.weight", {rank, inner}, TensorPlan::Fill::random, 0.5f});
        plan.push_back({b + "ssm_dt.bias", {inner}, TensorPlan::Fill::random, 0.5f});
        // A is negative in the model; the file stores it as is.
        plan.push_back({b + "ssm_a", {state, inner}, TensorPlan::Fill::constant, -1.0f});
        plan.push_back({b + "ssm_d", {inner}, TensorPlan::Fill::ones});
        plan.push_back({b + "ssm_out.weight", {inner, e}, TensorPlan::Fill::random,
                        1.0f / std::sqrt(static_cast<float>(inner)), true});
    }
    return plan;
}

bool isTokenizerKey(std::string_view key) { return key.starts_with("tokenizer."); }

}  // namespace

FixtureModelShape tinyLlamaShape() {
    FixtureModelShape s;
    s.name = "dravel-fixture-tiny-llama";
    s.embeddingLength = 64;
    s.blockCount = 2;
    s.feedForwardLength = 128;
    s.headCount = 4;
    s.headCountKV = 2;
    s.seed = 0x7171;
    return s;
}

FixtureModelShape tinyMambaShape() {
    FixtureModelShape s;
    s.architecture = FixtureModelShape::Architecture::mamba;
    s.name = "dravel-fixture-tiny-mamba";
    s.embeddingLength = 32;
    s.blockCount = 2;
    s.ssmInnerSize = 64;
    s.ssmStateSize = 8;
    s.ssmTimeStepRank = 4;
    s.ssmConvKernel = 4;
    s.seed = 0x3a3a;
    return s;
}

FixtureModelShape benchLlamaShape() {
    FixtureModelShape s;
    s.name = "dravel-fixture-bench-llama-100m";
    s.embeddingLength = 768;
    s.blockCount = 12;
    s.feedForwardLength = 2048;
    s.headCount = 12;
    s.headCountKV = 4;
    s.tiedOutput = false;
    s.seed = 0xbe4c;
    return s;
}

std::string writeFixtureModel(const FixtureModelShape& shape, const std::filesystem::path& vocabularyFile,
                              const std::filesystem::path& output) {
    gguf_init_params readParams{};
    readParams.no_alloc = true;
    readParams.ctx = nullptr;
    std::unique_ptr<gguf_context, GgufDeleter> vocabulary(
        gguf_init_from_file(vocabularyFile.c_str(), readParams));
    if (!vocabulary) return "cannot read the vocabulary file " + vocabularyFile.string();
    const std::int64_t tokensKey = gguf_find_key(vocabulary.get(), "tokenizer.ggml.tokens");
    if (tokensKey < 0) return "the vocabulary file has no tokenizer.ggml.tokens";
    const auto vocabularySize = static_cast<std::int64_t>(gguf_get_arr_n(vocabulary.get(), tokensKey));

    std::unique_ptr<gguf_context, GgufDeleter> out(gguf_init_empty());
    const bool mamba = shape.architecture == FixtureModelShape::Architecture::mamba;
    const std::string arch = mamba ? "mamba" : "llama";
    auto key = [&](std::string_view suffix) { return arch + "." + std::string(suffix); };
    gguf_set_val_str(out.get(), "general.architecture", arch.c_str());
    gguf_set_val_str(out.get(), "general.name", shape.name.c_str());
    gguf_set_val_u32(out.get(), "general.file_type", shape.halfPrecisionMatrices ? 1 : 0);
    gguf_set_val_u32(out.get(), key("context_length").c_str(), shape.contextLength);
    gguf_set_val_u32(out.get(), key("embedding_length").c_str(), shape.embeddingLength);
    gguf_set_val_u32(out.get(), key("block_count").c_str(), shape.blockCount);
    gguf_set_val_u32(out.get(), key("vocab_size").c_str(), static_cast<std::uint32_t>(vocabularySize));
    gguf_set_val_f32(out.get(), key("attention.layer_norm_rms_epsilon").c_str(), 1e-5f);
    if (mamba) {
        gguf_set_val_u32(out.get(), key("feed_forward_length").c_str(), 0);
        gguf_set_val_u32(out.get(), key("attention.head_count").c_str(), 0);
        gguf_set_val_u32(out.get(), key("ssm.conv_kernel").c_str(), shape.ssmConvKernel);
        gguf_set_val_u32(out.get(), key("ssm.inner_size").c_str(), shape.ssmInnerSize);
        gguf_set_val_u32(out.get(), key("ssm.state_size").c_str(), shape.ssmStateSize);
        gguf_set_val_u32(out.get(), key("ssm.time_step_rank").c_str(), shape.ssmTimeStepRank);
    } else {
        gguf_set_val_u32(out.get(), key("feed_forward_length").c_str(), shape.feedForwardLength);
        gguf_set_val_u32(out.get(), key("attention.head_count").c_str(), shape.headCount);
        gguf_set_val_u32(out.get(), key("attention.head_count_kv").c_str(), shape.headCountKV);
        gguf_set_val_u32(out.get(), key("rope.dimension_count").c_str(), shape.embeddingLength / shape.headCount);
        gguf_set_val_f32(out.get(), key("rope.freq_base").c_str(), 10000.0f);
    }
    // The tokenizer, copied key by key in the file's order.
    {
        std::unique_ptr<gguf_context, GgufDeleter> tokenizer(gguf_init_empty());
        gguf_set_kv(tokenizer.get(), vocabulary.get());
        for (std::int64_t i = gguf_get_n_kv(tokenizer.get()) - 1; i >= 0; --i) {
            const std::string k = gguf_get_key(tokenizer.get(), i);
            if (!isTokenizerKey(k)) gguf_remove_key(tokenizer.get(), k.c_str());
        }
        gguf_set_kv(out.get(), tokenizer.get());
    }

    const auto plan = mamba ? planMamba(shape, vocabularySize) : planLlama(shape, vocabularySize);
    std::size_t bytes = 0;
    for (const auto& t : plan) {
        std::int64_t n = 1;
        for (auto d : t.shape) n *= d;
        const bool half = t.matrix && shape.halfPrecisionMatrices;
        bytes += static_cast<std::size_t>(n) * (half ? 2 : 4) + 64;
    }
    ggml_init_params params{};
    params.mem_size = bytes + plan.size() * ggml_tensor_overhead() + (1 << 20);
    params.mem_buffer = nullptr;
    params.no_alloc = false;
    std::unique_ptr<ggml_context, GgmlDeleter> tensors(ggml_init(params));
    if (!tensors) return "cannot allocate the tensor memory";

    SeededRandom random(shape.seed);
    std::vector<float> row;
    for (const auto& t : plan) {
        const bool half = t.matrix && shape.halfPrecisionMatrices;
        const ggml_type type = half ? GGML_TYPE_F16 : GGML_TYPE_F32;
        ggml_tensor* tensor = t.shape.size() == 1
                                  ? ggml_new_tensor_1d(tensors.get(), type, t.shape[0])
                                  : ggml_new_tensor_2d(tensors.get(), type, t.shape[0], t.shape[1]);
        ggml_set_name(tensor, t.name.c_str());
        const std::int64_t n = ggml_nelements(tensor);
        row.resize(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) {
            switch (t.fill) {
            case TensorPlan::Fill::random: row[i] = random.symmetric() * t.scale; break;
            case TensorPlan::Fill::ones: row[i] = 1.0f; break;
            case TensorPlan::Fill::constant: row[i] = t.scale; break;
            }
        }
        if (half) {
            ggml_fp32_to_fp16_row(row.data(), static_cast<ggml_fp16_t*>(tensor->data), n);
        } else {
            std::memcpy(tensor->data, row.data(), static_cast<std::size_t>(n) * sizeof(float));
        }
        gguf_add_tensor(out.get(), tensor);
    }

    std::error_code error;
    if (!output.parent_path().empty()) std::filesystem::create_directories(output.parent_path(), error);
    const std::filesystem::path temporary = output.string() + "." + std::to_string(::getpid()) + ".partial";
    if (!gguf_write_to_file(out.get(), temporary.c_str(), false)) {
        std::filesystem::remove(temporary, error);
        return "cannot write " + temporary.string();
    }
    std::filesystem::rename(temporary, output, error);
    if (error) return "cannot move the model into place at " + output.string() + ": " + error.message();
    return {};
}

}  // namespace dravel::fixtures
