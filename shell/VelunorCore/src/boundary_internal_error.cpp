#include "VelunorCore/boundary_internal_error.hpp"

#include <utility>

namespace VelunorCore {

BoundaryInternalError BoundaryInternalError::corePanic(std::string message) {
  return BoundaryInternalError(Kind::corePanic, std::move(message));
}

std::string BoundaryInternalError::describe(Kind kind) {
  switch (kind) {
    case Kind::corePanic:
      return "core panicked";
    case Kind::bufferOverflow:
      return "Reading the requested value would read past the end of the buffer";
    case Kind::incompleteData:
      return "The buffer still has data after lifting its containing value";
    case Kind::unexpectedOptionalTag:
      return "Unexpected optional tag; should be 0 or 1";
    case Kind::unexpectedEnumCase:
      return "Raw enum value doesn't match any cases";
    case Kind::unexpectedNullPointer:
      return "Raw pointer value was null";
    case Kind::unexpectedCoreCallStatusCode:
      return "Unexpected CoreCallStatus code";
    case Kind::unexpectedCoreCallError:
      return "CALL_ERROR but no errorClass specified";
    case Kind::unexpectedStaleHandle:
      return "The object in the handle map has been dropped already";
  }
  return "Unknown boundary error";
}

}  // namespace VelunorCore
