// The identity of a captured element: its shape and flags, then the element
// itself by the handle conversion of the target identity.

#include <memory>
#include <optional>
#include <utility>

#include "velunor/ffi/generated/target_context_converters.hpp"
#include "velunor/ffi/generated/target_ports_converters.hpp"
#include "velunor/ffi/ports/target_identity.hpp"

namespace velunor::ffi {

using ports::ElementHandle;
using session::target::TargetIdentity;

void Converter<TargetIdentity>::write(const TargetIdentity& value, ByteWriter& out) {
  Converter<session::target::ElementShape>::write(value.shape, out);
  out.put_bool(value.practice_field);
  out.put_bool(value.preview_field);
  Converter<ElementHandle>::write(ports::TargetIdentity::of(value.handle), out);
}

std::optional<TargetIdentity> Converter<TargetIdentity>::read(ByteReader& in) {
  auto shape = Converter<session::target::ElementShape>::read(in);
  if (!shape) return {};
  auto practice = in.read_bool();
  if (!practice) return {};
  auto preview = in.read_bool();
  if (!preview) return {};
  auto handle = Converter<ElementHandle>::read(in);
  if (!handle) return {};
  return TargetIdentity{*shape, *practice, *preview, ports::TargetIdentity::element(std::move(*handle))};
}

}  // namespace velunor::ffi
