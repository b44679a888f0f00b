// The speech model's forward pass. Nearly all of its work is matrix
// products, each split into blocks that the compute pool's threads take
// and that the BLAS runs single-threaded (its own threads would spin
// beside the pool's); the rest (norms, activations, softmax) is done on
// the rows each thread already holds.
#include "recognition/whisper_network.hpp"

#include <cblas.h>
#include <dlfcn.h>
#include <dnnl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <span>

#include "recognition/compute_pool.hpp"
#include "recognition/vector_math.hpp"

namespace velunor::service::recognition::network {

namespace {

// A weight matrix [rows][cols], row-major, as mapped.
struct Matrix {
  const float* data = nullptr;
  int rows = 0;
  int cols = 0;
};

// A weight matrix as 8-bit codes by rows: each row's scale its largest
// magnitude over 127, and its codes' sum, which takes the activations'
// offset out of their products.
struct Codes {
  std::vector<std::int8_t> values;  // [rows][cols]
  std::vector<float> scales;
  std::vector<std::int32_t> sums;
};

struct Linear {
  Matrix weight;                // [out][in]
  const float* bias = nullptr;  // none for a projection without one
  Codes codes;                  // none when the products are single precision
};

Codes coded(const Matrix& weight, float levels) {
  Codes out;
  const auto cols = static_cast<std::size_t>(weight.cols);
  out.values.resize(static_cast<std::size_t>(weight.rows) * cols);
  out.scales.resize(static_cast<std::size_t>(weight.rows));
  out.sums.resize(static_cast<std::size_t>(weight.rows));
  for (std::size_t r = 0; r < out.scales.size(); ++r) {
    const float* row = weight.data + r * cols;
    float largest = 0;
    for (std::size_t c = 0; c < cols; ++c) largest = std::max(largest, std::fabs(row[c]));
    const float scale = largest > 0 ? largest / levels : 1.0f;
    out.scales[r] = scale;
    std::int32_t sum = 0;
    for (std::size_t c = 0; c < cols; ++c) {
      const auto code = static_cast<std::int8_t>(std::lrint(row[c] / scale));
      out.values[r * cols + c] = code;
      sum += code;
    }
    out.sums[r] = sum;
  }
  return out;
}

// Activations are coded by rows from 0 to 127 (code_row). AVX2 has no
// 8-bit product that sums in 32 bits: it adds each pair of byte products in
// 16 bits, which saturate past 32767, so the activations' codes stop at 127
// and a pair (at most 2 * 127 * 127 against the weights' codes) always fits.
constexpr float kActivationLevels = 127.0f;
// The weights take a signed byte's codes, -127 to 127.
constexpr float kWeightLevels = 127.0f;

struct CodedRows {
  std::vector<std::uint8_t> values;
  std::vector<RowCodes> rows;
};

// The pages wholly inside a weight the forward pass no longer reads leave
// the process's memory; the file's mapping would read them again.
void drop_pages(const void* data, std::size_t bytes) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto at = reinterpret_cast<std::uintptr_t>(data);
  const auto begin = (at + page - 1) / page * page;
  const auto end = (at + bytes) / page * page;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// oneDNN runs each product it is asked for on the thread that asks, as
// the BLAS does: its OpenMP team would spin beside the pool's threads.
void keep_dnnl_to_one_thread() {
  thread_local const bool kept = [] {
    using SetThreads = void (*)(int);
    if (auto* set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
    return true;
  }();
  (void)kept;
}

struct Norm {
  const float* weight = nullptr;
  const float* bias = nullptr;
};

struct Attention {
  Linear query, key, value, out;
};

struct Layer {
  Norm attention_norm;
  Attention attention;
  Norm cross_norm;  // decoder layers only
  Attention cross;
  Norm feed_norm;
  Linear up, down;
};

// What is done with a product's block once it is computed.
enum class Then : std::uint8_t { keep, gelu, accumulate };

// One product of a shared input: out[r][n] = in[r] . weight[n] + bias[n],
// times `scale`, then as `then` says.
struct Product {
  const Linear* linear = nullptr;
  float* out = nullptr;
  int out_stride = 0;
  Then then = Then::keep;
  float scale = 1.0f;
};

// Below this many multiply-adds a split costs more than it saves.
constexpr double kLeastSplitWork = 1 << 16;
constexpr int kRowBlock = 128;
constexpr int kColumnBlock = 128;

// One block of rows and columns of one of the products.
struct ProductBlock {
  std::size_t product;
  int row, rows, column, columns;
};

// The products' blocks of rows and columns, and in `work` their
// multiply-adds.
std::vector<ProductBlock> product_blocks(const ComputePool& pool, int rows, int in_cols,
                                         std::span<const Product> wanted, double& work) {
  std::vector<ProductBlock> blocks;
  const int row_block = rows == 1 ? 1 : kRowBlock;
  for (std::size_t p = 0; p < wanted.size(); ++p) {
    const int columns = wanted[p].linear->weight.rows;
    // A single row is a matrix-vector product bound by the weights' reads:
    // cut it so that each thread streams a few pieces.
    const int column_block = rows == 1 ? std::max(16, (columns / (2 * pool.threads()) + 15) / 16 * 16) : kColumnBlock;
    for (int r = 0; r < rows; r += row_block)
      for (int c = 0; c < columns; c += column_block)
        blocks.push_back({p, r, std::min(row_block, rows - r), c, std::min(column_block, columns - c)});
    work += static_cast<double>(rows) * columns * in_cols;
  }
  return blocks;
}

// The input's rows coded for 8-bit weights, over the pool where the work
// is worth a split.
CodedRows coded_input(const ComputePool& pool, const float* in, int rows, int in_cols, int in_stride, double work) {
  CodedRows coded_in;
  coded_in.values.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(in_cols));
  coded_in.rows.resize(static_cast<std::size_t>(rows));
  const auto code = [&](std::size_t r) {
    coded_in.rows[r] =
        code_row(std::span(in + r * static_cast<std::size_t>(in_stride), static_cast<std::size_t>(in_cols)),
                 coded_in.values.data() + r * static_cast<std::size_t>(in_cols), kActivationLevels);
  };
  if (work < kLeastSplitWork || rows == 1) {
    for (int r = 0; r < rows; ++r) code(static_cast<std::size_t>(r));
  } else {
    pool.run(static_cast<std::size_t>(rows), code);
  }
  return coded_in;
}

// A block of a product of 8-bit weights: the integer sums of the coded rows
// with the weights, scaled into the output.
void coded_block(const ProductBlock& block, const Product& product, const CodedRows& coded_in, int in_cols, float* y) {
  const auto& coded = product.linear->codes;
  const auto first = static_cast<std::size_t>(block.column);
  thread_local std::vector<std::int32_t> sums;
  sums.resize(static_cast<std::size_t>(block.rows) * static_cast<std::size_t>(block.columns));
  const std::uint8_t* coded_rows =
      coded_in.values.data() + static_cast<std::size_t>(block.row) * static_cast<std::size_t>(in_cols);
  const std::int8_t* weights = coded.values.data() + first * static_cast<std::size_t>(in_cols);
  if (block.rows == 1) {
    for (int c = 0; c < block.columns; ++c)
      sums[static_cast<std::size_t>(c)] =
          dot_bytes(coded_rows, weights + static_cast<std::size_t>(c) * static_cast<std::size_t>(in_cols),
                    static_cast<std::size_t>(in_cols));
  } else {
    keep_dnnl_to_one_thread();
    const std::int32_t no_offset = 0;
    dnnl_gemm_u8s8s32('N', 'T', 'F', block.rows, block.columns, in_cols, 1.0f, coded_rows, in_cols, 0, weights, in_cols,
                      0, 0.0f, sums.data(), block.columns, &no_offset);
  }
  for (int r = 0; r < block.rows; ++r)
    scale_sums(std::span(sums).subspan(static_cast<std::size_t>(r) * static_cast<std::size_t>(block.columns),
                                       static_cast<std::size_t>(block.columns)),
               coded_in.rows[static_cast<std::size_t>(block.row + r)], product.scale, coded.sums.data() + first,
               coded.scales.data() + first,
               y + static_cast<std::size_t>(r) * static_cast<std::size_t>(product.out_stride),
               product.then == Then::accumulate);
}

// A block's output with the product's bias added and its activation
// applied.
void finish_block(const ProductBlock& block, const Product& product, float* y) {
  const float* bias = product.linear->bias ? product.linear->bias + block.column : nullptr;
  for (int r = 0; r < block.rows; ++r) {
    float* out = y + static_cast<std::size_t>(r) * static_cast<std::size_t>(product.out_stride);
    if (bias != nullptr) {
      for (int c = 0; c < block.columns; ++c) out[c] += product.scale * bias[c];
    }
    if (product.then == Then::gelu) gelu(std::span(out, static_cast<std::size_t>(block.columns)));
  }
}

// Runs the products of `in` ([rows][in_cols], `in_stride` apart), split into
// blocks of rows and columns over the pool.
void products(const ComputePool& pool, const float* in, int rows, int in_cols, int in_stride,
              std::span<const Product> wanted) {
  double work = 0;
  const std::vector<ProductBlock> blocks = product_blocks(pool, rows, in_cols, wanted, work);
  // With 8-bit weights, the input's rows are coded once for all of the
  // products' blocks. A row's codes depend on that row alone and its
  // products are exact integers, so a row's values are the same whether it
  // comes alone or among others: a draft's tokens checked in one step are
  // scored as when they are written one by one.
  const bool codes = !wanted.empty() && !wanted.front().linear->codes.values.empty();
  CodedRows coded_in;
  if (codes) coded_in = coded_input(pool, in, rows, in_cols, in_stride, work);
  const auto run = [&](std::size_t b) {
    const auto& block = blocks[b];
    const auto& product = wanted[block.product];
    const auto& weight = product.linear->weight;
    const float* w = weight.data + static_cast<std::size_t>(block.column) * static_cast<std::size_t>(in_cols);
    const float* x = in + static_cast<std::size_t>(block.row) * static_cast<std::size_t>(in_stride);
    float* y =
        product.out + static_cast<std::size_t>(block.row) * static_cast<std::size_t>(product.out_stride) + block.column;
    const float beta = product.then == Then::accumulate ? 1.0f : 0.0f;
    if (codes) {
      coded_block(block, product, coded_in, in_cols, y);
    } else if (block.rows == 1) {
      cblas_sgemv(CblasRowMajor, CblasNoTrans, block.columns, in_cols, product.scale, w, in_cols, x, 1, beta, y, 1);
    } else {
      cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, block.rows, block.columns, in_cols, product.scale, x,
                  in_stride, w, in_cols, beta, y, product.out_stride);
    }
    finish_block(block, product, y);
  };
  if (work < kLeastSplitWork) {
    for (std::size_t b = 0; b < blocks.size(); ++b) run(b);
  } else {
    pool.run(blocks.size(), run);
  }
}

void layer_norm(const ComputePool& pool, const Rows& in, Rows& out, const Norm& norm) {
  out.shape(in.rows, in.cols);
  const auto width = static_cast<std::size_t>(in.cols);
  const auto run = [&](std::size_t r) {
    normalise(std::span(in.row(static_cast<int>(r)), width), std::span(out.row(static_cast<int>(r)), width),
              norm.weight, norm.bias);
  };
  if (in.rows < 64) {
    for (int r = 0; r < in.rows; ++r) run(static_cast<std::size_t>(r));
  } else {
    pool.run(static_cast<std::size_t>(in.rows), run);
  }
}

// Keys and values of one attention, [positions][width] each.
struct Memory {
  const float* keys = nullptr;
  const float* values = nullptr;
  int stride = 0;
  int positions = 0;
};

// Multi-head attention of the queries' rows ([rows][width], already scaled)
// over the memory; with `causal_from`, row r sees the positions up to
// `*causal_from + r` only.
void attend(const ComputePool& pool, const Rows& queries, const Memory& memory, int heads,
            std::optional<int> causal_from, Rows& out) {
  out.shape(queries.rows, queries.cols);
  const int depth = queries.cols / heads;
  const int row_block = 64;
  const int blocks_per_head = (queries.rows + row_block - 1) / row_block;
  const auto run = [&](std::size_t part) {
    const int head = static_cast<int>(part) / blocks_per_head;
    const int first = static_cast<int>(part) % blocks_per_head * row_block;
    const int rows = std::min(row_block, queries.rows - first);
    thread_local std::vector<float> scores;
    scores.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(memory.positions));
    const float* q = queries.row(first) + head * depth;
    const float* k = memory.keys + head * depth;
    const float* v = memory.values + head * depth;
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, rows, memory.positions, depth, 1.0f, q, queries.cols, k,
                memory.stride, 0.0f, scores.data(), memory.positions);
    for (int r = 0; r < rows; ++r) {
      auto row = std::span(scores).subspan(static_cast<std::size_t>(r) * static_cast<std::size_t>(memory.positions),
                                           static_cast<std::size_t>(memory.positions));
      if (causal_from) {
        const auto seen = static_cast<std::size_t>(std::min(memory.positions, *causal_from + first + r + 1));
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(seen), row.end(), 0.0f);
        softmax(row.first(seen));
      } else {
        softmax(row);
      }
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, rows, depth, memory.positions, 1.0f, scores.data(),
                memory.positions, v, memory.stride, 0.0f, out.row(first) + head * depth, out.cols);
  };
  const auto parts = static_cast<std::size_t>(heads * blocks_per_head);
  const double work = 2.0 * queries.rows * memory.positions * queries.cols;
  if (work < kLeastSplitWork) {
    for (std::size_t p = 0; p < parts; ++p) run(p);
  } else {
    pool.run(parts, run);
  }
}

}  // namespace

struct Network::Impl {
  Impl(const WhisperSettings& settings, int threads, Products products)
      : settings_(settings), pool_(threads), products_(products) {}

  // The model's weights bound by name to the network's parts, each checked
  // for its shape, type and alignment; the first fault met is kept and
  // nothing is bound after it.
  struct Binding {
    Binding(Impl& network, const std::vector<Weight>& weights, std::string& met)
        : impl(network), fault(met), width(network.settings_.width) {
      for (const auto& weight : weights) by_name[weight.name] = &weight;
    }

    Impl& impl;
    std::string& fault;
    const std::int64_t width;
    std::map<std::string, const Weight*> by_name;

    const float* take(const std::string& name, std::vector<std::int64_t> shape) {
      if (!fault.empty()) return nullptr;
      const auto found = by_name.find(name);
      if (found == by_name.end()) {
        fault = "the model's weights have no " + name;
        return nullptr;
      }
      const Weight& weight = *found->second;
      if (weight.shape != shape) {
        fault = "the model's " + name + " has another shape than its config gives";
        return nullptr;
      }
      if (weight.dtype != "F32") {
        fault = "the model's " + name + " is of a type it cannot run: " + weight.dtype;
        return nullptr;
      }
      if (reinterpret_cast<std::uintptr_t>(weight.data) % alignof(float) != 0) {
        fault = "the model's " + name + " lies unaligned in its file";
        return nullptr;
      }
      return static_cast<const float*>(weight.data);
    }

    // With 8-bit products the small weights (norms, biases, positions) are
    // copied out of the mapping, so that of the file's pages only the
    // token embedding's stay in memory: a read of a small weight maps the
    // large page-cache folio around it, most of it the projections' weights
    // that only their codes now stand for.
    const float* own(const float* weight, std::int64_t elements) {
      if (weight == nullptr || impl.products_ != Products::eight_bit) return weight;
      impl.unread_.insert(weight);
      return impl.owned_.emplace_back(weight, weight + elements).data();
    }

    std::int64_t inner_width(const std::string& name) const {
      const auto found = by_name.find(name);
      return found != by_name.end() && found->second->shape.size() == 2 ? found->second->shape[0] : 0;
    }

    void linear(Linear& into, const std::string& name, std::int64_t out, std::int64_t in, bool bias) {
      into.weight = {take(name + ".weight", {out, in}), static_cast<int>(out), static_cast<int>(in)};
      if (bias) into.bias = own(take(name + ".bias", {out}), out);
    }

    void norm(Norm& into, const std::string& name) {
      into.weight = own(take(name + ".weight", {width}), width);
      into.bias = own(take(name + ".bias", {width}), width);
    }

    void attention(Attention& into, const std::string& name) {
      linear(into.query, name + ".q_proj", width, width, true);
      linear(into.key, name + ".k_proj", width, width, false);
      linear(into.value, name + ".v_proj", width, width, true);
      linear(into.out, name + ".out_proj", width, width, true);
    }

    void layers(std::vector<Layer>& into, const std::string& stack, int count, bool cross) {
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
    }

    // The encoder's convolutions, positions, layers and norm.
    void encoder() {
      const auto& settings = impl.settings_;
      // The convolutions' kernels [out][in][3] are products over [in * 3].
      impl.conv1_.weight = {take("model.encoder.conv1.weight", {width, settings.mels, 3}), settings.width,
                            settings.mels * 3};
      impl.conv1_.bias = own(take("model.encoder.conv1.bias", {width}), width);
      impl.conv2_.weight = {take("model.encoder.conv2.weight", {width, width, 3}), settings.width, settings.width * 3};
      impl.conv2_.bias = own(take("model.encoder.conv2.bias", {width}), width);
      impl.audio_positions_ = own(take("model.encoder.embed_positions.weight", {settings.audio_positions, width}),
                                  settings.audio_positions * width);
      layers(impl.encoder_, "model.encoder", settings.encoder_layers, false);
      norm(impl.encoder_norm_, "model.encoder.layer_norm");
    }

    // The decoder's token embedding, positions, layers and norm.
    void decoder() {
      const auto& settings = impl.settings_;
      // The output projection is the token embedding's own matrix.
      impl.tokens_.weight = {take("model.decoder.embed_tokens.weight", {settings.vocabulary, width}),
                             settings.vocabulary, settings.width};
      impl.text_positions_ = own(take("model.decoder.embed_positions.weight", {settings.text_positions, width}),
                                 settings.text_positions * width);
      layers(impl.decoder_, "model.decoder", settings.decoder_layers, true);
      norm(impl.decoder_norm_, "model.decoder.layer_norm");
    }
  };

  bool bind(const std::vector<Weight>& weights, std::string& fault) {
    Binding binding(*this, weights, fault);
    binding.encoder();
    binding.decoder();
    if (!fault.empty()) return false;
    // The token embedding's codes score every token roughly first.
    tokens_.codes = coded(tokens_.weight, kWeightLevels);
    if (products_ == Products::eight_bit) code_weights();
    return true;
  }

  // Every projection's weights as 8-bit codes, the token embedding's
  // aside (its scores are checked in single precision).
  void code_weights() {
    std::vector<Linear*> all{&conv1_, &conv2_};
    for (auto* stack : {&encoder_, &decoder_})
      for (auto& layer : *stack)
        for (auto* linear :
             {&layer.attention.query, &layer.attention.key, &layer.attention.value, &layer.attention.out,
              &layer.cross.query, &layer.cross.key, &layer.cross.value, &layer.cross.out, &layer.up, &layer.down})
          if (linear->weight.data != nullptr) all.push_back(linear);
    // Their single-precision values are read no more: each leaves memory
    // once coded, so that the load never holds all of them at once.
    for (const auto* linear : all) unread_.insert(linear->weight.data);
    pool_.run(all.size(), [&](std::size_t i) {
      const auto& weight = all[i]->weight;
      all[i]->codes = coded(weight, kWeightLevels);
      drop_pages(weight.data,
                 static_cast<std::size_t>(weight.rows) * static_cast<std::size_t>(weight.cols) * sizeof(float));
    });
  }

  bool reads(const void* weight) const { return !unread_.contains(weight); }

  float attention_scale(int heads) const { return 1.0f / std::sqrt(static_cast<float>(settings_.width / heads)); }

  // The encoder's output [positions][width], in the work's buffers; none
  // once `abandon` says so. The convolutions' inputs and the first one's
  // output take buffers the layers use later, so the work holds no more
  // than the layers need.
  const Rows* encode(const float* features, int frames, const std::function<bool()>& abandon, EncoderWork& work) const {
    const int width = settings_.width;
    const int mels = settings_.mels;
    // The first convolution over every frame, the second over every other.
    Rows& columns = work.attended;
    columns.shape(frames, mels * 3);
    for (int t = 0; t < frames; ++t) {
      float* row = columns.row(t);
      for (int m = 0; m < mels; ++m) {
        const float* mel = features + static_cast<std::size_t>(m) * static_cast<std::size_t>(frames);
        for (int k = 0; k < 3; ++k) {
          const int at = t + k - 1;
          row[m * 3 + k] = at >= 0 && at < frames ? mel[at] : 0.0f;
        }
      }
    }
    Rows& first = work.q;
    first.shape(frames, width);
    const Product conv1[] = {{&conv1_, first.values.data(), width, Then::gelu}};
    products(pool_, columns.values.data(), frames, mels * 3, mels * 3, conv1);
    const int positions = (frames - 1) / 2 + 1;
    Rows& second_columns = work.inner;
    second_columns.shape(positions, width * 3);
    for (int t = 0; t < positions; ++t) {
      float* row = second_columns.row(t);
      for (int k = 0; k < 3; ++k) {
        const int at = 2 * t + k - 1;
        const float* from = at >= 0 && at < frames ? first.row(at) : nullptr;
        for (int c = 0; c < width; ++c) row[c * 3 + k] = from != nullptr ? from[c] : 0.0f;
      }
    }
    Rows& x = work.x;
    x.shape(positions, width);
    const Product conv2[] = {{&conv2_, x.values.data(), width, Then::gelu}};
    products(pool_, second_columns.values.data(), positions, width * 3, width * 3, conv2);
    for (int t = 0; t < positions; ++t) {
      const float* position = audio_positions_ + static_cast<std::size_t>(t) * static_cast<std::size_t>(width);
      float* row = x.row(t);
      for (int c = 0; c < width; ++c) row[c] += position[c];
    }
    Rows &h = work.h, &q = work.q, &k = work.k, &v = work.v, &attended = work.attended, &inner = work.inner;
    const int heads = settings_.encoder_heads;
    for (const auto& layer : encoder_) {
      if (abandon && abandon()) return nullptr;
      layer_norm(pool_, x, h, layer.attention_norm);
      q.shape(positions, width);
      k.shape(positions, width);
      v.shape(positions, width);
      const Product qkv[] = {{&layer.attention.query, q.values.data(), width, Then::keep, attention_scale(heads)},
                             {&layer.attention.key, k.values.data(), width},
                             {&layer.attention.value, v.values.data(), width}};
      products(pool_, h.values.data(), positions, width, width, qkv);
      attend(pool_, q, {k.values.data(), v.values.data(), width, positions}, heads, std::nullopt, attended);
      const Product out[] = {{&layer.attention.out, x.values.data(), width, Then::accumulate}};
      products(pool_, attended.values.data(), positions, width, width, out);
      feed_forward(layer, x, h, inner);
    }
    layer_norm(pool_, x, h, encoder_norm_);
    return &h;
  }

  void feed_forward(const Layer& layer, Rows& x, Rows& h, Rows& inner) const {
    layer_norm(pool_, x, h, layer.feed_norm);
    const int hidden = layer.up.weight.rows;
    inner.shape(x.rows, hidden);
    const Product up[] = {{&layer.up, inner.values.data(), hidden, Then::gelu}};
    products(pool_, h.values.data(), x.rows, x.cols, x.cols, up);
    const Product down[] = {{&layer.down, x.values.data(), x.cols, Then::accumulate}};
    products(pool_, inner.values.data(), x.rows, hidden, hidden, down);
  }

  void start(const Rows& audio, Cache& cache, int tokens) const {
    cache.length = 0;
    const auto layers = decoder_.size();
    const int width = settings_.width;
    cache.keys.resize(layers);
    cache.values.resize(layers);
    cache.audio_keys.resize(layers);
    cache.audio_values.resize(layers);
    std::vector<Product> wanted;
    for (std::size_t l = 0; l < layers; ++l) {
      // The tokens' keys and values for the tokens the transcription may
      // hold, not the decoder's whole context: a phrase's prompt and
      // transcript are a third of it as a rule.
      cache.keys[l].shape(std::min(tokens, settings_.text_positions), width);
      cache.values[l].shape(std::min(tokens, settings_.text_positions), width);
      cache.audio_keys[l].shape(audio.rows, width);
      cache.audio_values[l].shape(audio.rows, width);
      wanted.push_back({&decoder_[l].cross.key, cache.audio_keys[l].values.data(), width});
      wanted.push_back({&decoder_[l].cross.value, cache.audio_values[l].values.data(), width});
    }
    products(pool_, audio.values.data(), audio.rows, width, width, wanted);
  }

  // The decoder's last state at each of the last `rows` tokens
  // ([rows][width]), which follow the cache's.
  Rows step(std::span<const std::int32_t> tokens, Cache& cache, int rows) const {
    Cache* const one[] = {&cache};
    return step_sequences(tokens, one, cache, rows);
  }

  // The caches' tokens' keys and values as `from`'s.
  void copy_tokens(const Cache& from, Cache& to) const {
    const auto layers = from.keys.size();
    to.keys.resize(layers);
    to.values.resize(layers);
    const auto used = static_cast<std::size_t>(from.length) * static_cast<std::size_t>(settings_.width);
    for (std::size_t l = 0; l < layers; ++l) {
      for (auto [source, copy] : {std::pair{&from.keys[l], &to.keys[l]}, std::pair{&from.values[l], &to.values[l]}}) {
        if (copy->rows != source->rows || copy->cols != source->cols) copy->shape(source->rows, source->cols);
        std::copy(source->values.begin(), source->values.begin() + static_cast<std::ptrdiff_t>(used),
                  copy->values.begin());
      }
    }
    to.length = from.length;
  }

  // One step over the caches' sequences: the caches, how many tokens each
  // sequence feeds and where they start, and the rows every layer works in.
  struct Stepping {
    std::span<Cache* const> caches;
    int sequences = 0;
    int count = 0;
    int all = 0;
    int length = 0;
    int width = 0;
    Rows x, h, q, k, v, attended, inner, own_query, own_attended;

    // Where sequence `s`'s values start in rows of every sequence.
    std::size_t rows_of(int s) const { return static_cast<std::size_t>(s) * static_cast<std::size_t>(count * width); }
  };

  // Each token's embedding plus its position's, the tokens' rows after
  // their caches'.
  void embed(std::span<const std::int32_t> tokens, Stepping& step) const {
    const int width = settings_.width;
    step.x.shape(step.all, width);
    for (int i = 0; i < step.all; ++i) {
      const float* token = tokens_.weight.data + static_cast<std::size_t>(tokens[static_cast<std::size_t>(i)]) *
                                                     static_cast<std::size_t>(width);
      const float* position =
          text_positions_ + static_cast<std::size_t>(step.length + i % step.count) * static_cast<std::size_t>(width);
      float* row = step.x.row(i);
      for (int c = 0; c < width; ++c) row[c] = token[c] + position[c];
    }
  }

  // Layer `l`'s keys and values of each of several sequences into its own
  // cache, and its tokens' attention to that cache alone.
  void attend_each_own(std::size_t l, Stepping& step) const {
    const int width = settings_.width;
    const int heads = settings_.decoder_heads;
    const int count = step.count;
    const int length = step.length;
    step.attended.shape(step.all, width);
    step.own_query.shape(count, width);
    for (int s = 0; s < step.sequences; ++s) {
      auto& cache = *step.caches[static_cast<std::size_t>(s)];
      const auto from = static_cast<std::ptrdiff_t>(step.rows_of(s));
      std::copy_n(step.k.values.begin() + from, count * width, cache.keys[l].row(length));
      std::copy_n(step.v.values.begin() + from, count * width, cache.values[l].row(length));
      std::copy_n(step.q.values.begin() + from, count * width, step.own_query.values.begin());
      attend(pool_, step.own_query, {cache.keys[l].values.data(), cache.values[l].values.data(), width, length + count},
             heads, length, step.own_attended);
      std::copy(step.own_attended.values.begin(), step.own_attended.values.end(), step.attended.values.begin() + from);
    }
  }

  // Layer `l`'s attention of each sequence's tokens to its own cache, their
  // keys and values added to it.
  void self_attention(std::size_t l, Stepping& step) const {
    const auto& layer = decoder_[l];
    const int width = settings_.width;
    const int heads = settings_.decoder_heads;
    const int all = step.all;
    const int count = step.count;
    const int length = step.length;
    Rows &h = step.h, &q = step.q, &k = step.k, &v = step.v, &attended = step.attended;
    layer_norm(pool_, step.x, h, layer.attention_norm);
    q.shape(all, width);
    // One sequence's keys and values go straight into its cache.
    auto& first_keys = step.caches.front()->keys[l];
    auto& first_values = step.caches.front()->values[l];
    const bool several = step.sequences > 1;
    if (several) {
      k.shape(all, width);
      v.shape(all, width);
    }
    const Product qkv[] = {{&layer.attention.query, q.values.data(), width, Then::keep, attention_scale(heads)},
                           {&layer.attention.key, several ? k.values.data() : first_keys.row(length), width},
                           {&layer.attention.value, several ? v.values.data() : first_values.row(length), width}};
    products(pool_, h.values.data(), all, width, width, qkv);
    if (!several) {
      attend(pool_, q, {first_keys.values.data(), first_values.values.data(), width, length + count}, heads, length,
             attended);
    } else {
      attend_each_own(l, step);
    }
    const Product self_out[] = {{&layer.attention.out, step.x.values.data(), width, Then::accumulate}};
    products(pool_, attended.values.data(), all, width, width, self_out);
  }

  // Layer `l`'s attention of every token to the audio's keys and values.
  void cross_attention(std::size_t l, const Cache& audio, Stepping& step) const {
    const auto& layer = decoder_[l];
    const int width = settings_.width;
    const int heads = settings_.decoder_heads;
    layer_norm(pool_, step.x, step.h, layer.cross_norm);
    const Product cross_query[] = {
        {&layer.cross.query, step.q.values.data(), width, Then::keep, attention_scale(heads)}};
    products(pool_, step.h.values.data(), step.all, width, width, cross_query);
    attend(pool_, step.q,
           {audio.audio_keys[l].values.data(), audio.audio_values[l].values.data(), width, audio.audio_keys[l].rows},
           heads, std::nullopt, step.attended);
    const Product cross_out[] = {{&layer.cross.out, step.x.values.data(), width, Then::accumulate}};
    products(pool_, step.attended.values.data(), step.all, width, width, cross_out);
  }

  // The decoder's last state at each sequence's last `rows` tokens, one
  // sequence after another.
  Rows last_states(Stepping& step, int rows) const {
    const int width = settings_.width;
    const int count = step.count;
    Rows last;
    last.shape(rows * step.sequences, width);
    for (int s = 0; s < step.sequences; ++s)
      std::copy(step.x.row(s * count + count - rows),
                step.x.row(s * count + count - rows) + static_cast<std::size_t>(rows) * width, last.row(s * rows));
    layer_norm(pool_, last, step.h, decoder_norm_);
    return std::move(step.h);
  }

  // The same number of tokens for each of the caches' sequences (the
  // tokens one sequence after another), every cache as long as the others
  // and over the audio's keys and values: the products run over every
  // sequence's rows at once, each sequence's own tokens attend to its own
  // cache. The decoder's last state at each sequence's last `rows` tokens,
  // one sequence after another.
  Rows step_sequences(std::span<const std::int32_t> tokens, std::span<Cache* const> caches, const Cache& audio,
                      int rows) const {
    Stepping step;
    step.caches = caches;
    step.sequences = static_cast<int>(caches.size());
    step.count = static_cast<int>(tokens.size()) / step.sequences;
    step.all = step.count * step.sequences;
    step.length = caches.front()->length;
    step.width = settings_.width;
    // The caches were started with room for every token the transcription
    // feeds them.
    for (const auto* cache : caches) {
      assert(cache->keys.empty() ||
             (cache->length == step.length && step.length + step.count <= cache->keys.front().rows));
      (void)cache;
    }
    embed(tokens, step);
    for (std::size_t l = 0; l < decoder_.size(); ++l) {
      self_attention(l, step);
      cross_attention(l, audio, step);
      feed_forward(decoder_[l], step.x, step.h, step.inner);
    }
    for (auto* cache : caches) cache->length += step.count;
    return last_states(step, rows);
  }

  // Every token's rough score after `hidden` (the decoder's last state of
  // one position), against the embedding's 8-bit codes, each within a
  // bound of its exact value (its scale times `reach`); the highest lower
  // bound of a token not `banned`; and the log of the softmax's sum over
  // the tokens near the best (each of the others adds less than e^-20 of
  // the best's share), tempered too at a temperature above 0.
  struct Rough {
    const float* scores = nullptr;
    float reach = 0;
    float floor = 0;
    float spread = 0;
    double log_sum = 0;
    double tempered = 0;
  };
  Rough rough_scores(const float* hidden, std::span<const char> banned, float temperature) const {
    const int width = settings_.width;
    const auto vocabulary = static_cast<std::size_t>(settings_.vocabulary);
    float magnitude = 0;
    for (int c = 0; c < width; ++c) magnitude += std::fabs(hidden[c]);
    Rough out;
    // Half a code's step per element, and a tenth of that again for the
    // rounding of either sum.
    out.reach = 0.55f * magnitude;
    // The caller's own buffer: the pool's threads write into it.
    thread_local std::vector<float> held;
    held.resize(vocabulary);
    float* rough = held.data();
    const std::size_t chunk = 1024;
    const std::size_t chunks = (vocabulary + chunk - 1) / chunk;
    std::vector<float> floors(chunks, -std::numeric_limits<float>::infinity());
    const auto score_part = [&](std::size_t part) {
      float floor = -std::numeric_limits<float>::infinity();
      const auto end = std::min(vocabulary, (part + 1) * chunk);
      for (auto r = part * chunk; r < end; ++r) {
        const float scale = tokens_.codes.scales[r];
        const float value = scale * dot_codes(tokens_.codes.values.data() + r * static_cast<std::size_t>(width), hidden,
                                              static_cast<std::size_t>(width));
        rough[r] = value;
        if (banned[r] == 0) floor = std::max(floor, value - scale * out.reach);
      }
      floors[part] = floor;
    };
    pool_.run(chunks, score_part);
    out.scores = rough;
    out.floor = *std::max_element(floors.begin(), floors.end());
    constexpr float kNear = 20;
    out.spread = kNear * std::max(1.0f, temperature);
    double sum = 0;
    for (std::size_t r = 0; r < vocabulary; ++r) {
      if (banned[r] != 0 || rough[r] < out.floor - out.spread) continue;
      sum += std::exp(static_cast<double>(rough[r] - out.floor));
      if (temperature > 0) out.tempered += std::exp(static_cast<double>(rough[r] - out.floor) / temperature);
    }
    out.log_sum = static_cast<double>(out.floor) + std::log(std::max(sum, 1e-30));
    return out;
  }

  float exact_score(const float* hidden, std::size_t token) const {
    return cblas_sdot(settings_.width, tokens_.weight.data + token * static_cast<std::size_t>(settings_.width), 1,
                      hidden, 1);
  }

  // The token the model scores highest after `hidden`, of those not
  // `banned`: only the tokens whose rough score's bound reaches the best
  // token's lowest possible score are scored again exactly, so the token
  // chosen is the one the exact scores of every token would choose. At a
  // temperature above 0, one drawn by the tempered shares instead.
  Chosen choose_token(const float* hidden, std::span<const char> banned, float temperature,
                      std::uint64_t& random) const {
    if (temperature <= 0) return best_tokens(hidden, banned, 1).front();
    const auto vocabulary = static_cast<std::size_t>(settings_.vocabulary);
    const auto rough = rough_scores(hidden, banned, temperature);
    // A token drawn by its tempered share, from the caller's own stream of
    // numbers (splitmix64), so that a pass is the same each time.
    random += 0x9E3779B97F4A7C15ULL;
    auto z = random;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    double left = static_cast<double>(z >> 11) / static_cast<double>(1ULL << 53) * rough.tempered;
    std::size_t drawn = vocabulary;
    for (std::size_t r = 0; r < vocabulary; ++r) {
      if (banned[r] != 0 || rough.scores[r] < rough.floor - rough.spread) continue;
      drawn = r;
      left -= std::exp(static_cast<double>(rough.scores[r] - rough.floor) / temperature);
      if (left <= 0) break;
    }
    return {static_cast<std::int32_t>(drawn), static_cast<float>(exact_score(hidden, drawn) - rough.log_sum)};
  }

  // The `count` tokens the model scores highest after `hidden`, of those
  // not `banned`, best first: the tokens whose rough score's bound reaches
  // the count-th highest lower bound are scored again exactly.
  std::vector<Chosen> best_tokens(const float* hidden, std::span<const char> banned, std::size_t count) const {
    const auto vocabulary = static_cast<std::size_t>(settings_.vocabulary);
    const auto rough = rough_scores(hidden, banned, 0);
    float floor = rough.floor;
    if (count > 1) {
      thread_local std::vector<float> lows;
      lows.clear();
      for (std::size_t r = 0; r < vocabulary; ++r)
        if (banned[r] == 0) lows.push_back(rough.scores[r] - tokens_.codes.scales[r] * rough.reach);
      if (lows.size() > count) {
        std::nth_element(lows.begin(), lows.begin() + static_cast<std::ptrdiff_t>(count - 1), lows.end(),
                         std::greater<>());
        floor = lows[count - 1];
      } else {
        floor = -std::numeric_limits<float>::infinity();
      }
    }
    std::vector<Chosen> best;
    for (std::size_t r = 0; r < vocabulary; ++r) {
      if (banned[r] != 0 || rough.scores[r] + tokens_.codes.scales[r] * rough.reach < floor) continue;
      best.push_back({static_cast<std::int32_t>(r), exact_score(hidden, r)});
    }
    // By score, the lower token first among equals, as the likeliest is
    // chosen.
    const auto first = [](const Chosen& a, const Chosen& b) {
      return a.log_probability > b.log_probability || (a.log_probability == b.log_probability && a.token < b.token);
    };
    const auto kept = std::min(count, best.size());
    std::partial_sort(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(kept), best.end(), first);
    best.resize(kept);
    for (auto& chosen : best)
      chosen.log_probability = static_cast<float>(static_cast<double>(chosen.log_probability) - rough.log_sum);
    return best;
  }

 private:
  WhisperSettings settings_;
  ComputePool pool_;
  Products products_;
  // The mapped weights read no more: those coded, and the copies' sources.
  std::set<const void*> unread_;
  std::deque<std::vector<float>> owned_;
  Linear conv1_, conv2_;
  const float* audio_positions_ = nullptr;
  std::vector<Layer> encoder_;
  Norm encoder_norm_;
  Linear tokens_;
  const float* text_positions_ = nullptr;
  std::vector<Layer> decoder_;
  Norm decoder_norm_;
};

namespace {

// The BLAS's own threads stay idle: every product it is asked for is a
// block that one of the pool's threads runs.
void keep_blas_to_one_thread() {
  using SetThreads = void (*)(int);
  if (auto* set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))) set(1);
}

}  // namespace

Network::Network(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Network::~Network() = default;
Network::Network(Network&&) noexcept = default;
Network& Network::operator=(Network&&) noexcept = default;

std::expected<Network, std::string> Network::bind(const WhisperSettings& settings, const std::vector<Weight>& weights,
                                                  int threads, Products products) {
  keep_blas_to_one_thread();
  auto impl = std::make_unique<Impl>(settings, std::max(1, threads), products);
  std::string fault;
  if (!impl->bind(weights, fault)) return std::unexpected(fault);
  return Network(std::move(impl));
}

const Rows* Network::encode(const float* features, int frames, const std::function<bool()>& abandon,
                            EncoderWork& work) const {
  return impl_->encode(features, frames, abandon, work);
}

void Network::start(const Rows& audio, Cache& cache, int tokens) const { impl_->start(audio, cache, tokens); }

Rows Network::step(std::span<const std::int32_t> tokens, Cache& cache, int rows) const {
  return impl_->step(tokens, cache, rows);
}

Chosen Network::choose_token(const float* hidden, std::span<const char> banned, float temperature,
                             std::uint64_t& random) const {
  return impl_->choose_token(hidden, banned, temperature, random);
}

std::vector<Chosen> Network::best_tokens(const float* hidden, std::span<const char> banned, std::size_t count) const {
  return impl_->best_tokens(hidden, banned, count);
}

Rows Network::step_each(std::span<const std::int32_t> tokens, std::span<Cache* const> caches,
                        const Cache& audio) const {
  return impl_->step_sequences(tokens, caches, audio, 1);
}

void Network::copy_tokens(const Cache& from, Cache& to) const { impl_->copy_tokens(from, to); }

bool Network::reads(const void* weight) const { return impl_->reads(weight); }

std::string blas_in_use() {
  using Config = char* (*)();
  if (auto* config = reinterpret_cast<Config>(dlsym(RTLD_DEFAULT, "openblas_get_config"))) {
    return std::string("OpenBLAS (") + config() + ")";
  }
  Dl_info info{};
  if (auto* product = dlsym(RTLD_DEFAULT, "sgemm_");
      product != nullptr && dladdr(product, &info) != 0 && info.dli_fname) {
    return info.dli_fname;
  }
  return "an unknown BLAS";
}

}  // namespace velunor::service::recognition::network
