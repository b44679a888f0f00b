#pragma once

#include <cstddef>
#include <string_view>

#include "VelunorCore/boundary_enum_cases.hpp"
#include "VelunorCore/generated/target_context.hpp"
#include "VelunorCore/generated/target_ports.hpp"

// The few translations between target enums that the shell's capture and
// focus code needs. The capture error and the capture failure name the same
// reasons, one as an error spelled in upper camel case and one as a plain
// value: they are paired by their case names, so that a case added to both
// lists, in any position, pairs up without a change here.
namespace VelunorCore {

namespace detail {

constexpr bool sameCaseName(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// The case of `To` named like `from`; `otherwise` when `To` has none.
template <typename To, typename From>
constexpr To namedLike(From from, To otherwise) noexcept {
  const auto name = caseName(from);
  for (const auto candidate : allCases<To>()) {
    if (sameCaseName(caseName(candidate), name)) return candidate;
  }
  return otherwise;
}

}  // namespace detail

// The capture failure that a capture error reports.
constexpr TargetCaptureFailure targetCaptureFailure(TargetCaptureError error) noexcept {
  return detail::namedLike(error, TargetCaptureFailure::unreadable);
}

// The capture error that a capture failure is thrown as.
constexpr TargetCaptureError targetCaptureError(TargetCaptureFailure failure) noexcept {
  return detail::namedLike(failure, TargetCaptureError::Unreadable);
}

// The focus change that a comparison's difference is reported as, so that a
// comparison and an observed change end a watch in the same terms.
constexpr FocusChange reportedFocusChange(TargetChange change) noexcept {
  switch (change) {
    case TargetChange::differentApplication:
      return FocusChange::applicationSwitched;
    case TargetChange::applicationRelaunched:
      return FocusChange::applicationTerminated;
    case TargetChange::differentElement:
    case TargetChange::roleChanged:
    case TargetChange::noFocus:
      return FocusChange::focusMoved;
    case TargetChange::elementGone:
      return FocusChange::targetDestroyed;
    case TargetChange::unreadable:
    case TargetChange::untrusted:
      return FocusChange::unverifiable;
  }
  return FocusChange::unverifiable;
}

}  // namespace VelunorCore
