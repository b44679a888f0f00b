// The execution's values that the session keeps in its own shapes: the
// ledger's entry is a class with a maker per case, a direct write keeps the
// units it puts in as a UTF-16 string (and comes back for the readback),
// and a planned write carries the trace beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "velunor/ffi/generated/execution_converters.hpp"
#include "velunor/ffi/generated/protocol_values_converters.hpp"
#include "velunor/ffi/generated/target_context_converters.hpp"
#include "velunor/ffi/generated/values_converters.hpp"

namespace velunor::ffi {

using session::execution::LedgerEntry;
using session::execution::readback::DirectWrite;
using session::execution::readback::WritePlan;

void Converter<LedgerEntry>::write(const LedgerEntry& value, ByteWriter& out) {
  if (value.is_pending()) {
    out.put_i32(1);
  } else if (const auto* result = value.result()) {
    out.put_i32(2);
    Converter<protocol::generated::ActionResult>::write(*result, out);
  } else {
    out.put_i32(3);
  }
}

void Converter<DirectWrite>::write(const DirectWrite& value, ByteWriter& out) {
  Converter<protocol::generated::RequestedOperation>::write(value.operation, out);
  out.put_string(value.text);
  out.put_count(value.inserted.size());
  for (const char16_t unit : value.inserted) out.put_u16(static_cast<std::uint16_t>(unit));
  Converter<session::execution::readback::ReadbackReach>::write(value.reach, out);
}

std::optional<DirectWrite> Converter<DirectWrite>::read(ByteReader& in) {
  auto operation = Converter<protocol::generated::RequestedOperation>::read(in);
  if (!operation) return {};
  auto text = in.read_string();
  if (!text) return {};
  auto count = in.read_count();
  if (!count) return {};
  std::u16string inserted;
  inserted.reserve(in.reservable(*count, 2));
  for (std::size_t i = 0; i < *count; ++i) {
    auto unit = in.read_u16();
    if (!unit) return {};
    inserted.push_back(static_cast<char16_t>(*unit));
  }
  auto reach = Converter<session::execution::readback::ReadbackReach>::read(in);
  if (!reach) return {};
  return DirectWrite{*operation, std::move(*text), std::move(inserted), std::move(*reach)};
}

void Converter<WritePlan>::write(const WritePlan& value, ByteWriter& out) {
  if (const auto* planned = std::get_if<WritePlan::Write>(&value.value)) {
    out.put_i32(1);
    Converter<DirectWrite>::write(planned->write, out);
    Converter<session::execution::readback::InsertionTrace>::write(planned->trace, out);
    return;
  }
  out.put_i32(2);
  Converter<protocol::generated::ActionFailureReason>::write(*value.refused(), out);
}

}  // namespace velunor::ffi
