// The one unit that runs the speech model on the tensor library: its
// headers stay here, away from every other unit.
#include "recognition/whisper_network.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <c10/core/InferenceMode.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <system_error>

namespace velunor::service::recognition::network {

namespace {

struct Linear {
  at::Tensor weight;
  at::Tensor bias;  // undefined for a projection without one
  at::Tensor operator()(const at::Tensor& x) const {
    return bias.defined() ? at::linear(x, weight, bias) : at::linear(x, weight);
  }
};

struct LayerNorm {
  at::Tensor weight;
  at::Tensor bias;
  at::Tensor operator()(const at::Tensor& x) const { return at::layer_norm(x, {weight.size(0)}, weight, bias, 1e-5); }
};

struct Attention {
  Linear query, key, value, out;
};

struct Layer {
  LayerNorm attention_norm;
  Attention attention;
  LayerNorm cross_norm;  // decoder layers only
  Attention cross;
  LayerNorm feed_norm;
  Linear up, down;
};

// [1, T, width] as [1, heads, T, width / heads], and back.
at::Tensor split_heads(const at::Tensor& x, int heads) {
  return x.view({x.size(0), x.size(1), heads, x.size(2) / heads}).transpose(1, 2);
}
at::Tensor join_heads(const at::Tensor& x) {
  auto joined = x.transpose(1, 2).contiguous();
  return joined.view({joined.size(0), joined.size(1), -1});
}
at::Tensor attend(const at::Tensor& query, const at::Tensor& key, const at::Tensor& value, const at::Tensor& mask) {
  auto scores = at::matmul(query, key.transpose(-1, -2));
  if (mask.defined()) scores = scores + mask;
  return at::matmul(at::softmax(scores, -1), value);
}

at::Tensor feed_forward(const Layer& layer, const at::Tensor& x) {
  return layer.down(at::gelu(layer.up(layer.feed_norm(x))));
}

at::Tensor long_tensor(const std::vector<std::int64_t>& values) {
  return at::tensor(at::ArrayRef<std::int64_t>(values), at::kLong);
}

// One transcription's decoder state: each layer's keys and values of the
// tokens so far, and of the audio.
struct Cache {
  std::vector<at::Tensor> keys, values, audio_keys, audio_values;
  std::int64_t length = 0;
  // Forgets the tokens after the first `kept`.
  void truncate(std::int64_t kept) {
    if (kept >= length) return;
    for (auto& key : keys) key = key.narrow(2, 0, kept);
    for (auto& value : values) value = value.narrow(2, 0, kept);
    length = kept;
  }
};

class AtenNetwork final : public Network {
 public:
  explicit AtenNetwork(const Shape& shape) : shape_(shape) {}

  bool bind(const std::vector<Weight>& weights, std::string& fault) {
    std::map<std::string, const Weight*> by_name;
    for (const auto& weight : weights) by_name[weight.name] = &weight;
    const std::int64_t width = shape_.width;
    const auto take = [&](at::Tensor& into, const std::string& name, std::vector<std::int64_t> shape) {
      if (!fault.empty()) return;
      const auto found = by_name.find(name);
      if (found == by_name.end()) {
        fault = "the model's weights have no " + name;
        return;
      }
      const Weight& weight = *found->second;
      if (weight.shape != shape) {
        fault = "the model's " + name + " has another shape than its config gives";
        return;
      }
      auto* data = const_cast<void*>(weight.data);  // read-only: never written
      if (weight.dtype == "F32") {
        into = at::from_blob(data, shape, at::kFloat);
      } else if (weight.dtype == "F16") {
        into = at::from_blob(data, shape, at::kHalf).to(at::kFloat);
      } else if (weight.dtype == "BF16") {
        into = at::from_blob(data, shape, at::kBFloat16).to(at::kFloat);
      } else {
        fault = "the model's " + name + " is of a type it cannot run: " + weight.dtype;
      }
    };
    const auto inner_width = [&](const std::string& name) -> std::int64_t {
      const auto found = by_name.find(name);
      return found != by_name.end() && found->second->shape.size() == 2 ? found->second->shape[0] : 0;
    };
    const auto linear = [&](Linear& into, const std::string& name, std::int64_t out, std::int64_t in, bool bias) {
      take(into.weight, name + ".weight", {out, in});
      if (bias) take(into.bias, name + ".bias", {out});
    };
    const auto norm = [&](LayerNorm& into, const std::string& name) {
      take(into.weight, name + ".weight", {width});
      take(into.bias, name + ".bias", {width});
    };
    const auto attention = [&](Attention& into, const std::string& name) {
      linear(into.query, name + ".q_proj", width, width, true);
      linear(into.key, name + ".k_proj", width, width, false);
      linear(into.value, name + ".v_proj", width, width, true);
      linear(into.out, name + ".out_proj", width, width, true);
    };
    const auto layers = [&](std::vector<Layer>& into, const std::string& stack, int count, bool cross) {
      into.resize(static_cast<std::size_t>(count));
      for (int l = 0; l < count; ++l) {
        const auto name = stack + ".layers." + std::to_string(l);
        auto& layer = into[static_cast<std::size_t>(l)];
        norm(layer.attention_norm, name + ".self_attn_layer_norm");
        attention(layer.attention, name + ".self_attn");
        if (cross) {
          norm(layer.cross_norm, name + ".encoder_attn_layer_norm");
          attention(layer.cross, name + ".encoder_attn");
        }
        norm(layer.feed_norm, name + ".final_layer_norm");
        const auto inner = inner_width(name + ".fc1.weight");
        linear(layer.up, name + ".fc1", inner, width, true);
        linear(layer.down, name + ".fc2", width, inner, true);
      }
    };
    take(conv1_.weight, "model.encoder.conv1.weight", {width, shape_.mels, 3});
    take(conv1_.bias, "model.encoder.conv1.bias", {width});
    take(conv2_.weight, "model.encoder.conv2.weight", {width, width, 3});
    take(conv2_.bias, "model.encoder.conv2.bias", {width});
    take(audio_positions_, "model.encoder.embed_positions.weight", {shape_.audio_positions, width});
    layers(encoder_, "model.encoder", shape_.encoder_layers, false);
    norm(encoder_norm_, "model.encoder.layer_norm");
    take(token_embedding_, "model.decoder.embed_tokens.weight", {shape_.vocabulary, width});
    take(text_positions_, "model.decoder.embed_positions.weight", {shape_.text_positions, width});
    layers(decoder_, "model.decoder", shape_.decoder_layers, true);
    norm(decoder_norm_, "model.decoder.layer_norm");
    return fault.empty();
  }

  std::optional<std::vector<std::int32_t>> greedy(const float* features, int frames,
                                                  const Decoding& decoding) const override {
    std::vector<std::int32_t> written;
    if (frames < 2 || frames > 2 * shape_.audio_positions || decoding.prompt.empty() ||
        decoding.prompt.size() >= static_cast<std::size_t>(shape_.text_positions))
      return written;
    // The matrix products, nearly all of the work, run on the BLAS's own
    // threads. The library's other operations are small: on threads of
    // their own they gain nothing and their waiting threads spin against
    // the BLAS's, which on a loaded machine costs more than it saves.
    at::set_num_threads(1);
    c10::InferenceMode inference;
    const auto abandoned = [&] { return decoding.abandon != nullptr && decoding.abandon->load(std::memory_order_relaxed); };
    const auto audio = encode(features, frames, decoding.abandon);
    if (!audio.defined() || abandoned()) return std::nullopt;
    auto cache = start(audio);
    const auto limit = std::min(decoding.limit, static_cast<std::size_t>(shape_.text_positions));
    // The draft goes in with the prompt; its rows' scores say which of its
    // tokens the model writes itself.
    auto draft = decoding.draft;
    const auto room = limit > decoding.prompt.size() + 1 ? limit - decoding.prompt.size() - 1 : 0;
    if (draft.size() > room) draft.resize(room);
    auto first = decoding.prompt;
    first.insert(first.end(), draft.begin(), draft.end());
    auto scores = step(first, cache, static_cast<std::int64_t>(draft.size()) + 1);
    const auto suppressed = long_tensor(decoding.suppressed);
    const auto suppressed_at_start = long_tensor(decoding.suppressed_at_start);
    const auto never = -std::numeric_limits<float>::infinity();
    const auto choose = [&](at::Tensor row) {
      if (!decoding.suppressed.empty()) row.index_fill_(0, suppressed, never);
      if (written.empty() && !decoding.suppressed_at_start.empty()) row.index_fill_(0, suppressed_at_start, never);
      return row.argmax().item<std::int64_t>();
    };
    // The draft's tokens as long as the model agrees with them; the first
    // it would not write is dropped from the cache with those after it.
    std::int64_t next = 0;
    for (std::size_t j = 0;; ++j) {
      next = choose(scores[static_cast<std::int64_t>(j)]);
      if (next == decoding.end_of_text) return written;
      written.push_back(static_cast<std::int32_t>(next));
      if (decoding.prompt.size() + written.size() >= limit) return written;
      if (j == draft.size() || next != draft[j]) {
        cache.truncate(static_cast<std::int64_t>(decoding.prompt.size() + j));
        break;
      }
    }
    while (true) {
      if (abandoned()) return std::nullopt;
      scores = step({next}, cache, 1)[0];
      next = choose(scores);
      if (next == decoding.end_of_text) break;
      written.push_back(static_cast<std::int32_t>(next));
      if (decoding.prompt.size() + written.size() >= limit) break;
    }
    return written;
  }

 private:
  at::Tensor self_attention(const Attention& attention, const at::Tensor& x, int heads) const {
    const double scale = 1.0 / std::sqrt(static_cast<double>(shape_.width / heads));
    auto query = split_heads(attention.query(x) * scale, heads);
    auto key = split_heads(attention.key(x), heads);
    auto value = split_heads(attention.value(x), heads);
    return attention.out(join_heads(attend(query, key, value, {})));
  }

  // The encoder's output; undefined once `abandon` is set.
  at::Tensor encode(const float* features, int frames, const std::atomic<bool>* abandon) const {
    auto mel = at::from_blob(const_cast<float*>(features), {1, shape_.mels, frames}, at::kFloat);
    auto x = at::gelu(at::conv1d(mel, conv1_.weight, conv1_.bias, 1, 1));
    x = at::gelu(at::conv1d(x, conv2_.weight, conv2_.bias, 2, 1));
    x = x.permute({0, 2, 1});
    x = x + audio_positions_.narrow(0, 0, x.size(1));
    for (const auto& layer : encoder_) {
      if (abandon != nullptr && abandon->load(std::memory_order_relaxed)) return {};
      x = x + self_attention(layer.attention, layer.attention_norm(x), shape_.encoder_heads);
      x = x + feed_forward(layer, x);
    }
    return encoder_norm_(x);
  }

  Cache start(const at::Tensor& audio) const {
    Cache cache;
    for (const auto& layer : decoder_) {
      cache.audio_keys.push_back(split_heads(layer.cross.key(audio), shape_.decoder_heads));
      cache.audio_values.push_back(split_heads(layer.cross.value(audio), shape_.decoder_heads));
      cache.keys.emplace_back();
      cache.values.emplace_back();
    }
    return cache;
  }

  // The scores of the token after each of the last `rows` tokens
  // ([rows][vocabulary]), which follow the cache's.
  at::Tensor step(const std::vector<std::int64_t>& tokens, Cache& cache, std::int64_t rows) const {
    const auto count = static_cast<std::int64_t>(tokens.size());
    const auto heads = shape_.decoder_heads;
    const double scale = 1.0 / std::sqrt(static_cast<double>(shape_.width / heads));
    auto ids = long_tensor(tokens).view({1, count});
    auto x = at::embedding(token_embedding_, ids) + text_positions_.narrow(0, cache.length, count);
    at::Tensor mask;
    if (count > 1) {
      // Each new token sees the cached ones and the new ones up to itself.
      mask = at::full({count, cache.length + count}, -std::numeric_limits<float>::infinity(), at::kFloat)
                 .triu(cache.length + 1);
    }
    for (std::size_t l = 0; l < decoder_.size(); ++l) {
      const auto& layer = decoder_[l];
      auto h = layer.attention_norm(x);
      auto query = split_heads(layer.attention.query(h) * scale, heads);
      auto key = split_heads(layer.attention.key(h), heads);
      auto value = split_heads(layer.attention.value(h), heads);
      if (cache.keys[l].defined()) {
        key = at::cat({cache.keys[l], key}, 2);
        value = at::cat({cache.values[l], value}, 2);
      }
      cache.keys[l] = key;
      cache.values[l] = value;
      x = x + layer.attention.out(join_heads(attend(query, key, value, mask)));
      h = layer.cross_norm(x);
      query = split_heads(layer.cross.query(h) * scale, heads);
      x = x + layer.cross.out(join_heads(attend(query, cache.audio_keys[l], cache.audio_values[l], {})));
      x = x + feed_forward(layer, x);
    }
    cache.length += count;
    auto last = decoder_norm_(x.narrow(1, count - rows, rows));
    return at::linear(last, token_embedding_).view({rows, shape_.vocabulary});
  }

  Shape shape_;
  Linear conv1_, conv2_;
  at::Tensor audio_positions_;
  std::vector<Layer> encoder_;
  LayerNorm encoder_norm_;
  at::Tensor token_embedding_;
  at::Tensor text_positions_;
  std::vector<Layer> decoder_;
  LayerNorm decoder_norm_;
};

}  // namespace

std::unique_ptr<Network> Network::bind(const Shape& shape, const std::vector<Weight>& weights, std::string& fault) {
  c10::InferenceMode inference;
  auto network = std::make_unique<AtenNetwork>(shape);
  if (!network->bind(weights, fault)) return nullptr;
  return network;
}

std::string blas_in_use() {
  using Config = char* (*)();
  if (auto* config = reinterpret_cast<Config>(dlsym(RTLD_DEFAULT, "openblas_get_config"))) {
    return std::string("OpenBLAS (") + config() + ")";
  }
  Dl_info info{};
  if (auto* product = dlsym(RTLD_DEFAULT, "sgemm_"); product != nullptr && dladdr(product, &info) != 0 && info.dli_fname) {
    return info.dli_fname;
  }
  return "an unknown BLAS";
}

void set_blas_threads(int threads) {
  using SetThreads = void (*)(int);
  if (auto* set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))) set(threads);
}

}  // namespace velunor::service::recognition::network
