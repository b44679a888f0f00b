// The core's values that its converters write by hand, made from the value
// tests' neutral form and told in it again: the generator declares these
// conversions and leaves them to be written here, as it leaves the
// converters.

#include <stdexcept>
#include <variant>

#include "velunor/ffi/testing/value_cases/generated/screen_shared_core.hpp"

namespace velunor::ffi::value_cases {

// A run of display text: its kind is the neutral case, its text the case's
// one field.
using Segment = SideValue<CoreSide, neutral::TextSegment>;

Segment::type Segment::make(const neutral::TextSegment& value) {
  if (const auto* text = std::get_if<neutral::TextSegment::text>(&value.value)) return type::text(text->value);
  return type::key(std::get<neutral::TextSegment::key>(value.value).value);
}

neutral::TextSegment Segment::neutral(const type& value) {
  switch (value.kind) {
    case type::Kind::text:
      return {neutral::TextSegment::text{value.value}};
    case type::Kind::key:
      return {neutral::TextSegment::key{value.value}};
  }
  throw std::invalid_argument("no kind of TextSegment");
}

}  // namespace velunor::ffi::value_cases
