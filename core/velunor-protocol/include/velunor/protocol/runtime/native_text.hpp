#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace velunor::protocol::runtime {

// Text held as UTF-16 code units: the text of every text newtype and JSON
// string inside generated types.
struct NativeText {
  std::u16string units;

  NativeText() = default;
  explicit NativeText(std::u16string text_units) noexcept : units(std::move(text_units)) {}
  // The UTF-16 encoding of a UTF-8 text.
  static NativeText from_text(std::string_view text);

  // The units as UTF-8 text, each unpaired surrogate becoming U+FFFD.
  std::string text() const;
  // NativeText { units: [104, 105] }
  std::string debug() const;

  friend bool operator==(const NativeText&, const NativeText&) = default;
};

std::ostream& operator<<(std::ostream& out, const NativeText& text);

}  // namespace velunor::protocol::runtime
