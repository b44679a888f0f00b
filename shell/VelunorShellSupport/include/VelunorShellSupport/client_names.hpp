#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "VelunorShellSupport/client_name_refusal.hpp"

// Two of the vocabularies the core's client error carries by name (the
// control operation and the close frame's name are the boundary's
// generated enums: the shell only carries them inside the error). Each case's
// name is exactly the text that crosses the boundary; ClientNames turns one
// into the other, and a text no case has is refused, never defaulted.
namespace VelunorShellSupport {

// A failure of the client itself, before anything was sent.
enum class LocalFailure : std::uint8_t {
  configuration,
  notEnrolled,
  credentials,
  signing,
  deviceKeyLocked,
  deviceKeyUnavailable,
  invalidInput,
  endpointUnavailable,
  invalidState,
  backpressure,
};

// The request did not get through.
enum class TransportFailure : std::uint8_t {
  unavailable,
  timeout,
};

// The names of an enum's cases in declaration order, and the enum's own name.
template <typename E>
struct CaseNames;

template <>
struct CaseNames<LocalFailure> {
  static constexpr std::string_view type = "LocalFailure";
  static const std::array<std::string_view, 10> names;
};
template <>
struct CaseNames<TransportFailure> {
  static constexpr std::string_view type = "TransportFailure";
  static const std::array<std::string_view, 2> names;
};

namespace detail {
// The position of the name equal to text, letter for letter; throws
// ClientNameRefusal naming type otherwise.
std::size_t positionOf(std::span<const std::string_view> names, std::string_view type, std::string_view text);
}  // namespace detail

// Between a case and the name that crosses the boundary.
struct ClientNames {
  // The case whose name is exactly text: no trimming, no case folding.
  template <typename E>
  static E lift(std::string_view text) {
    return static_cast<E>(detail::positionOf(CaseNames<E>::names, CaseNames<E>::type, text));
  }

  template <typename E>
  static std::string_view name(E value) noexcept {
    return CaseNames<E>::names[static_cast<std::size_t>(value)];
  }
};

// "VelunorShellSupport.TransportFailure.timeout": module, type and case, for
// logs and developers.
std::string describe(LocalFailure value);
std::string describe(TransportFailure value);

}  // namespace VelunorShellSupport
