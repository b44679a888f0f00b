#pragma once

namespace velunor::protocol::json::ecmascript {

// The significant digits of a positive finite binary64 value x:
// x reads back from 0.d1d2...dk times 10^exponent, with k >= 1 and no
// trailing zero digit.
struct DecimalDigits {
  // Up to 17 digits; the room beyond lets them be moved in fixed-size
  // blocks (what follows the last digit is unspecified).
  char digits[32];
  int count = 0;
  int exponent = 0;
};

// The digits of the first precision p (1 to 17) whose correctly rounded
// decimal reads back as x.
DecimalDigits number_digits(double x) noexcept;

// The same search tried at every precision from 1, without the shortcuts of
// number_digits; for checking it.
DecimalDigits number_digits_by_full_search(double x) noexcept;

}  // namespace velunor::protocol::json::ecmascript
