#include "recognition/vector_math.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velunor::service::recognition {

namespace {

// e^x as 2^n * e^g, n the nearest integer to x / ln 2 and |g| <= ln 2 / 2,
// e^g by its series to the seventh power (error below 1e-8 there). ln 2 is
// split in two (Cody and Waite) so that g keeps its low bits.
inline float exp_inline(float x) noexcept {
  x = std::clamp(x, -87.0f, 88.0f);
  // Rounded to the nearest integer by the magic number 1.5 * 2^23, which
  // leaves no fraction bits (and vectorises where nearbyint does not).
  const float n = (x * 1.44269504088896341f + 12582912.0f) - 12582912.0f;
  const float g = (x - n * 0.693145751953125f) - n * 1.42860682030941723e-6f;
  float p = 1.0f / 5040.0f;
  p = p * g + 1.0f / 720.0f;
  p = p * g + 1.0f / 120.0f;
  p = p * g + 1.0f / 24.0f;
  p = p * g + 1.0f / 6.0f;
  p = p * g + 0.5f;
  p = p * g + 1.0f;
  p = p * g + 1.0f;
  const auto scale = std::bit_cast<float>((static_cast<std::int32_t>(n) + 127) << 23);
  return p * scale;
}

// erf(x) for x >= 0 as 1 - t (a1 + t (a2 + ...)) e^-x^2, t = 1 / (1 + p x)
// (Abramowitz and Stegun 7.1.26: error below 1.5e-7).
inline float erf_inline(float x) noexcept {
  const float a = std::fabs(x);
  const float t = 1.0f / (1.0f + 0.3275911f * a);
  float p = 1.061405429f;
  p = p * t - 1.453152027f;
  p = p * t + 1.421413741f;
  p = p * t - 0.284496736f;
  p = p * t + 0.254829592f;
  const float e = 1.0f - p * t * exp_inline(-a * a);
  return std::copysign(e, x);
}

// The row functions compiled twice, for processors with AVX2 and FMA and
// for the others, the loader choosing once.
#if defined(__x86_64__)
#define VELUNOR_ROW_FUNCTION __attribute__((target_clones("arch=haswell", "default")))
#else
#define VELUNOR_ROW_FUNCTION
#endif

}  // namespace

float exponential(float x) noexcept { return exp_inline(x); }

VELUNOR_ROW_FUNCTION void gelu(std::span<float> row) noexcept {
  float* values = row.data();
  const auto size = row.size();
  for (std::size_t i = 0; i < size; ++i) {
    const float x = values[i];
    values[i] = 0.5f * x * (1.0f + erf_inline(x * 0.70710678118654752f));
  }
}

VELUNOR_ROW_FUNCTION void softmax(std::span<float> row) noexcept {
  if (row.empty()) return;
  float* values = row.data();
  const auto size = row.size();
  float most = values[0];
  for (std::size_t i = 1; i < size; ++i) most = std::max(most, values[i]);
  for (std::size_t i = 0; i < size; ++i) values[i] = exp_inline(values[i] - most);
  // Eight sums side by side, which vectorise as one running sum does not.
  float sums[8] = {};
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8)
    for (std::size_t k = 0; k < 8; ++k) sums[k] += values[i + k];
  float sum = 0;
  for (; i < size; ++i) sum += values[i];
  for (const float part : sums) sum += part;
  const float inverse = 1.0f / sum;
  for (std::size_t j = 0; j < size; ++j) values[j] *= inverse;
}

VELUNOR_ROW_FUNCTION void normalise(std::span<const float> row, std::span<float> out, const float* weight,
                                    const float* bias) noexcept {
  const auto size = row.size();
  const float* in = row.data();
  float mean = 0;
  for (std::size_t i = 0; i < size; ++i) mean += in[i];
  mean /= static_cast<float>(size);
  float variance = 0;
  for (std::size_t i = 0; i < size; ++i) variance += (in[i] - mean) * (in[i] - mean);
  variance /= static_cast<float>(size);
  const float inverse = 1.0f / std::sqrt(variance + 1e-5f);
  float* to = out.data();
  for (std::size_t i = 0; i < size; ++i) to[i] = (in[i] - mean) * inverse * weight[i] + bias[i];
}

namespace {

float dot_codes_plain(const std::int8_t* codes, const float* x, std::size_t size) noexcept {
  float sums[8] = {};
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8)
    for (std::size_t k = 0; k < 8; ++k) sums[k] += static_cast<float>(codes[i + k]) * x[i + k];
  float sum = 0;
  for (; i < size; ++i) sum += static_cast<float>(codes[i]) * x[i];
  for (const float part : sums) sum += part;
  return sum;
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) float dot_codes_avx2(const std::int8_t* codes, const float* x,
                                                         std::size_t size) noexcept {
  __m256 low_sum = _mm256_setzero_ps();
  __m256 high_sum = _mm256_setzero_ps();
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i packed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i));
    const __m256 low = _mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(packed));
    const __m256 high = _mm256_cvtepi32_ps(_mm256_cvtepi8_epi32(_mm_srli_si128(packed, 8)));
    low_sum = _mm256_fmadd_ps(low, _mm256_loadu_ps(x + i), low_sum);
    high_sum = _mm256_fmadd_ps(high, _mm256_loadu_ps(x + i + 8), high_sum);
  }
  const __m256 both = _mm256_add_ps(low_sum, high_sum);
  __m128 half = _mm_add_ps(_mm256_castps256_ps128(both), _mm256_extractf128_ps(both, 1));
  half = _mm_add_ps(half, _mm_movehl_ps(half, half));
  half = _mm_add_ss(half, _mm_shuffle_ps(half, half, 1));
  float sum = _mm_cvtss_f32(half);
  for (; i < size; ++i) sum += static_cast<float>(codes[i]) * x[i];
  return sum;
}

// Byte products summed in pairs into 16 bits, then in 32: exact while a
// pair's sum fits in 16 bits, as the activations' codes (at most 127)
// make it.
__attribute__((target("avx2"))) std::int32_t dot_bytes_avx2(const std::uint8_t* codes, const std::int8_t* weights,
                                                            std::size_t size) noexcept {
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i sums = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + i));
    sums = _mm256_add_epi32(sums, _mm256_madd_epi16(_mm256_maddubs_epi16(a, b), ones));
  }
  __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
  half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
  std::int32_t sum = _mm_cvtsi128_si32(half);
  for (; i < size; ++i) sum += static_cast<std::int32_t>(codes[i]) * weights[i];
  return sum;
}

bool has_avx2() noexcept {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return has;
}
#endif

}  // namespace

float dot_codes(const std::int8_t* codes, const float* x, std::size_t size) noexcept {
#if defined(__x86_64__)
  if (has_avx2()) return dot_codes_avx2(codes, x, size);
#endif
  return dot_codes_plain(codes, x, size);
}

std::int32_t dot_bytes(const std::uint8_t* codes, const std::int8_t* weights, std::size_t size) noexcept {
#if defined(__x86_64__)
  if (has_avx2()) return dot_bytes_avx2(codes, weights, size);
#endif
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += static_cast<std::int32_t>(codes[i]) * weights[i];
  return sum;
}

// Both are plain loops the compiler vectorises, in AVX2 where the
// processor has it.
__attribute__((target_clones("avx2", "default"))) RowCodes code_row(std::span<const float> row, std::uint8_t* codes,
                                                                    float levels) noexcept {
  constexpr std::size_t kLanes = 8;
  float least[kLanes] = {};
  float largest[kLanes] = {};
  std::size_t i = 0;
  for (; i + kLanes <= row.size(); i += kLanes)
    for (std::size_t k = 0; k < kLanes; ++k) {
      least[k] = row[i + k] < least[k] ? row[i + k] : least[k];
      largest[k] = row[i + k] > largest[k] ? row[i + k] : largest[k];
    }
  float low = 0;
  float high = 0;
  for (; i < row.size(); ++i) {
    low = std::min(low, row[i]);
    high = std::max(high, row[i]);
  }
  for (std::size_t k = 0; k < kLanes; ++k) {
    low = std::min(low, least[k]);
    high = std::max(high, largest[k]);
  }
  RowCodes out;
  if (high > low) out.scale = (high - low) / levels;
  out.zero = static_cast<std::int32_t>(std::lrint(-low / out.scale));
  const float inverse = 1.0f / out.scale;
  // Halves round up: the codes are never negative.
  const float offset = static_cast<float>(out.zero) + 0.5f;
  for (std::size_t c = 0; c < row.size(); ++c) {
    const float code = std::clamp(row[c] * inverse + offset, 0.0f, levels);
    codes[c] = static_cast<std::uint8_t>(static_cast<std::int32_t>(code));
  }
  return out;
}

__attribute__((target_clones("avx2", "default"))) void scale_sums(std::span<const std::int32_t> sums,
                                                                  const RowCodes& row, float scale,
                                                                  const std::int32_t* weight_sums,
                                                                  const float* weight_scales, float* out,
                                                                  bool accumulate) noexcept {
  const float row_scale = scale * row.scale;
  const std::int32_t zero = row.zero;
  if (accumulate) {
    for (std::size_t c = 0; c < sums.size(); ++c)
      out[c] += row_scale * weight_scales[c] * static_cast<float>(sums[c] - zero * weight_sums[c]);
  } else {
    for (std::size_t c = 0; c < sums.size(); ++c)
      out[c] = row_scale * weight_scales[c] * static_cast<float>(sums[c] - zero * weight_sums[c]);
  }
}

}  // namespace velunor::service::recognition
