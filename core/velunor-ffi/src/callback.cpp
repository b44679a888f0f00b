#include "velunor/ffi/callback.hpp"

#include "velunor/async/stop_process.hpp"
#include "velunor/ffi/byte_writer.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::ffi {

using async::stop_process;

void foreign_table_not_set(std::string_view interface) noexcept {
  stop_process("Foreign pointer not set. The callback table of " + std::string(interface) +
               " was used before the shell registered it: the shell's generated boundary code registers every "
               "table before it makes the core.");
}

void callback_returned_error() noexcept { stop_process("Callback interface method returned unexpected error"); }

void callback_failure(std::string_view reason) noexcept {
  stop_process("Callback interface failure: " + unexpected_callback_display(reason));
}

std::string unexpected_callback_display(std::string_view reason) {
  return "UnexpectedBoundaryCallbackError(\"" + std::string(reason) + "\")";
}

CoreBuffer lower_text(std::string_view text) {
  ByteWriter out;
  out.put_raw({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return std::move(out).into_buffer();
}

std::expected<std::string, LiftError> lift_text(CoreBuffer buffer) {
  check_buffer(buffer);
  const auto bytes = buffer_bytes(buffer);
  std::string text(bytes.begin(), bytes.end());
  release_buffer(buffer);
  if (!protocol::text::is_well_formed_utf8(text))
    return std::unexpected(LiftError{"string bytes are not valid UTF-8", {}});
  return text;
}

std::expected<bool, LiftError> lift_bool(std::int8_t byte) {
  if (byte != 0 && byte != 1) return std::unexpected(LiftError{"unexpected byte for Boolean", {}});
  return byte == 1;
}

std::string failure_reason(CoreBuffer error) {
  check_buffer(error);
  const auto bytes = buffer_bytes(error);
  std::string reason(bytes.begin(), bytes.end());
  release_buffer(error);
  return reason;
}

}  // namespace velunor::ffi
