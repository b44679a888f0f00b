// The session's target values that are classes with a maker per case: each
// crosses as its case number and, for the cases that carry one, its value.

#include <optional>

#include "velunor/ffi/generated/protocol_values_converters.hpp"
#include "velunor/ffi/generated/target_context_converters.hpp"

namespace velunor::ffi {
namespace {

// The case number of a kind counted from 1.
template <typename Kind>
std::int32_t number_of(Kind kind) {
  return static_cast<std::int32_t>(kind) + 1;
}

}  // namespace

using session::execution::readback::InsertionVerdict;
using session::execution::readback::Readback;
using session::execution::readback::ReadbackGap;
using session::target::AnchorAvailability;
using session::target::AnchorGap;
using session::target::ContextGap;
using session::target::SecureVerdict;
using session::target::TargetCaptureFailure;
using session::target::UnknownSecureReason;

void Converter<UnknownSecureReason>::write(const UnknownSecureReason& value, ByteWriter& out) {
  out.put_i32(number_of(value.kind()));
  if (const auto failure = value.capture_failure()) write_converted(*failure, out);
}

std::optional<UnknownSecureReason> Converter<UnknownSecureReason>::read(ByteReader& in) {
  auto number = in.read_case("UnknownSecureReason", 6);
  if (!number) return {};
  switch (*number) {
    case 1: {
      auto failure = read_converted<TargetCaptureFailure>(in);
      if (!failure) return {};
      return UnknownSecureReason::capture_failed(*failure);
    }
    case 2:
      return UnknownSecureReason::secure_event_input();
    case 3:
      return UnknownSecureReason::unclassified_role();
    case 4:
      return UnknownSecureReason::web_content_unverified();
    case 5:
      return UnknownSecureReason::text_hidden();
    default:
      return UnknownSecureReason::shape_changed();
  }
}

void Converter<ContextGap>::write(const ContextGap& value, ByteWriter& out) {
  out.put_i32(number_of(value.kind()));
  if (const auto gap = value.anchor_gap()) write_converted(*gap, out);
  if (const auto& verdict = value.verdict()) write_converted(*verdict, out);
}

std::optional<ContextGap> Converter<ContextGap>::read(ByteReader& in) {
  auto number = in.read_case("ContextGap", 20);
  if (!number) return {};
  const auto kind = static_cast<ContextGap::Kind>(*number - 1);
  if (kind == ContextGap::Kind::noAnchor) {
    auto gap = read_converted<AnchorGap>(in);
    if (!gap) return {};
    return ContextGap::no_anchor(*gap);
  }
  if (kind == ContextGap::Kind::secureRecheck) {
    auto verdict = read_converted<SecureVerdict>(in);
    if (!verdict) return {};
    return ContextGap::secure_recheck(*verdict);
  }
  return ContextGap(kind);
}

void Converter<AnchorAvailability>::write(const AnchorAvailability& value, ByteWriter& out) {
  out.put_i32(number_of(value.kind()));
  if (const auto gap = value.gap()) write_converted(*gap, out);
}

std::optional<AnchorAvailability> Converter<AnchorAvailability>::read(ByteReader& in) {
  auto number = in.read_case("AnchorAvailability", 3);
  if (!number) return {};
  if (*number == 1) return AnchorAvailability::utf16_range();
  if (*number == 2) return AnchorAvailability::focused_window();
  auto gap = read_converted<AnchorGap>(in);
  if (!gap) return {};
  return AnchorAvailability::unavailable(*gap);
}

void Converter<Readback>::write(const Readback& value, ByteWriter& out) {
  out.put_i32(number_of(value.kind()));
  if (const auto gap = value.gap()) write_converted(*gap, out);
}

std::optional<Readback> Converter<Readback>::read(ByteReader& in) {
  auto number = in.read_case("Readback", 4);
  if (!number) return {};
  switch (*number) {
    case 1:
      return Readback::matches();
    case 2:
      return Readback::unchanged();
    case 3:
      return Readback::differs();
    default: {
      auto gap = read_converted<ReadbackGap>(in);
      if (!gap) return {};
      return Readback::unavailable(*gap);
    }
  }
}

void Converter<InsertionVerdict>::write(const InsertionVerdict& value, ByteWriter& out) {
  out.put_i32(number_of(value.kind()));
  if (const auto failure = value.failure()) write_converted(*failure, out);
  if (const auto reason = value.unverified_reason()) write_converted(*reason, out);
}

std::optional<InsertionVerdict> Converter<InsertionVerdict>::read(ByteReader& in) {
  auto number = in.read_case("InsertionVerdict", 3);
  if (!number) return {};
  if (*number == 1) return InsertionVerdict::applied();
  if (*number == 2) {
    auto reason = read_converted<protocol::generated::ActionFailureReason>(in);
    if (!reason) return {};
    return InsertionVerdict::failed(*reason);
  }
  auto reason = read_converted<protocol::generated::UnverifiedReason>(in);
  if (!reason) return {};
  return InsertionVerdict::unverified(*reason);
}

void Converter<session::target::TargetComparison>::write(const session::target::TargetComparison& value,
                                                         ByteWriter& out) {
  out.put_i32(value.change ? 2 : 1);
  if (value.change) write_converted(*value.change, out);
}

std::optional<session::target::TargetComparison> Converter<session::target::TargetComparison>::read(ByteReader& in) {
  auto number = in.read_case("TargetComparison", 2);
  if (!number) return {};
  if (*number == 1) return session::target::TargetComparison::same();
  auto change = read_converted<session::target::TargetChange>(in);
  if (!change) return {};
  return session::target::TargetComparison::changed(*change);
}

}  // namespace velunor::ffi
