#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velunor::service::recognition {

// The speech model's element-wise steps over a row, in single precision,
// written so that the compiler vectorises them: the exponential and the
// error function as polynomials within a few units of the last place of
// the library's own, at a fraction of their cost over a row.

// e^x; 0 for x below about -87.
float exponential(float x) noexcept;

// The Gaussian error linear unit, x * (1 + erf(x / sqrt 2)) / 2, in place.
void gelu(std::span<float> row) noexcept;

// The row's softmax, in place.
void softmax(std::span<float> row) noexcept;

// The row normalised to zero mean and unit variance (epsilon 1e-5), then
// scaled by `weight` and shifted by `bias`.
void normalise(std::span<const float> row, std::span<float> out, const float* weight, const float* bias) noexcept;

// The sum of codes[i] * x[i]: a row of 8-bit weights against activations
// in single precision.
float dot_codes(const std::int8_t* codes, const float* x, std::size_t size) noexcept;

// A row of activations as codes from 0 to `levels` (at most 255), from
// its least value (or 0) to its largest (or 0): x = scale * (code - zero).
struct RowCodes {
  float scale = 1.0f;
  std::int32_t zero = 0;
};
RowCodes code_row(std::span<const float> row, std::uint8_t* codes, float levels) noexcept;

// The sum of codes[i] * weights[i], exactly: a coded row of activations
// against a row of 8-bit weights.
std::int32_t dot_bytes(const std::uint8_t* codes, const std::int8_t* weights, std::size_t size) noexcept;

// The values of integer products of a coded row against weights coded by
// rows: out[c] = scale * weight_scales[c] * (sums[c] - zero *
// weight_sums[c]), or added to out[c] with `accumulate`.
void scale_sums(std::span<const std::int32_t> sums, const RowCodes& row, float scale, const std::int32_t* weight_sums,
                const float* weight_scales, float* out, bool accumulate) noexcept;

}  // namespace velunor::service::recognition
