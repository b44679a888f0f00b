#include "VelunorCore/core_call.hpp"

#include <exception>
#include <string>

namespace VelunorCore {

namespace {

// What the core's own free accepts: data within a buffer that has it, or
// nothing at all.
bool freeable(const CoreBuffer& buffer) {
  if (buffer.data == nullptr) return buffer.capacity == 0 && buffer.len == 0;
  return buffer.len <= buffer.capacity;
}

}  // namespace

namespace detail {

void throwStatus(CoreCallStatus& status) {
  auto& error = status.error_buf;
  switch (status.code) {
    case 1:
      if (freeable(error)) coreBufferDeallocate(error);
      throw BoundaryInternalError(BoundaryInternalError::Kind::unexpectedCoreCallError);
    case 2: {
      if (error.len == 0) {
        if (freeable(error)) coreBufferDeallocate(error);
        throw BoundaryInternalError::corePanic("core panicked");
      }
      // A length without data is no buffer the core could free: it is left
      // as it is, and the message is lost.
      if (error.data == nullptr || !freeable(error)) throw BoundaryInternalError::corePanic("");
      auto message = decodeUtf8Repairing({error.data, static_cast<std::size_t>(error.len)});
      coreBufferDeallocate(error);
      throw BoundaryInternalError::corePanic(std::move(message));
    }
    case 3:
      stopProcess("Cancellation not supported yet");
    default:
      throw BoundaryInternalError(BoundaryInternalError::Kind::unexpectedCoreCallStatusCode);
  }
}

void stopOnFailure(const std::source_location& where) noexcept {
  std::string description;
  try {
    throw;
  } catch (const std::exception& error) {
    description = error.what();
  } catch (...) {
    description = "an unknown failure at the boundary";
  }
  description += " (in ";
  description += where.function_name();
  description += " at ";
  description += where.file_name();
  description += ':';
  description += std::to_string(where.line());
  description += ')';
  stopProcess(description);
}

void stopNullBuffer() noexcept { stopProcess("a core buffer to lift has no data (null pointer)"); }

}  // namespace detail

CoreBuffer coreBufferFrom(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.size() > 2147483647u) stopProcess("A buffer above 2147483647 bytes cannot cross the boundary");
  const ForeignBytes foreign{static_cast<std::int32_t>(bytes.size()), bytes.data()};
  return coreCall([&](CoreCallStatus* status) { return velunor_ffi_buffer_from_bytes(foreign, status); });
}

void coreBufferDeallocate(CoreBuffer buffer) noexcept {
  coreCall([&](CoreCallStatus* status) { velunor_ffi_buffer_free(buffer, status); });
}

std::string liftString(CoreBuffer buffer) {
  if (buffer.data == nullptr) return {};
  return liftWith(buffer, [](BoundaryReader& in) { return in.readRest(); });
}

CoreBuffer lowerString(std::string_view text) noexcept {
  return coreBufferFrom({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace VelunorCore
