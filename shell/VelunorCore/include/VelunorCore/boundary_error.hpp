#pragma once

#include <string>
#include <utility>
#include <variant>

#include "VelunorCore/boundary_internal_error.hpp"
#include "VelunorCore/client_name_refusal.hpp"

namespace VelunorCore {

// The failure of an operation with the typed error E: that error, a failure
// of the boundary itself, or a name no case carries.
template <typename E>
struct BoundaryError {
  std::variant<E, BoundaryInternalError, ClientNameRefusal> value;

  BoundaryError(E error) : value(std::move(error)) {}                      // NOLINT: converts like the error itself
  BoundaryError(BoundaryInternalError error) : value(std::move(error)) {}  // NOLINT
  BoundaryError(ClientNameRefusal error) : value(std::move(error)) {}      // NOLINT

  const E* typed() const noexcept { return std::get_if<E>(&value); }
  const BoundaryInternalError* internal() const noexcept { return std::get_if<BoundaryInternalError>(&value); }
  const ClientNameRefusal* refusal() const noexcept { return std::get_if<ClientNameRefusal>(&value); }
};

}  // namespace VelunorCore
