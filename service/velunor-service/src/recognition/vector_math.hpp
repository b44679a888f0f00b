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

}  // namespace velunor::service::recognition
