// The core's half of the test entries: the real converters of the client
// error through the real call frame, as a generated entry uses them.
#include "client_error_entries.h"

#include <expected>
#include <string>
#include <vector>

#include "velunor/ffi/call_frame.hpp"
#include "velunor/ffi/generated/client_error_converters.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace {

using velunor::client::error::ClientError;
namespace pg = velunor::protocol::generated;

template <typename T>
T decoded(std::string_view json) {
  return T::decode(velunor::protocol::json::scanner::parse(json).value(), {}, {}).value();
}

std::vector<ClientError> core_errors() {
  using namespace velunor::client;
  return {
      ClientError::api(decoded<pg::ApiError>(R"({"_tag":"LimitExceeded","resource":"dictionaryEntries","max":5})")),
      ClientError::UpgradeRefused{426, true},
      ClientError::Incompatible{decoded<pg::HelloRejected>(
          R"({"type":"helloRejected","error":{"_tag":"IncompatibleClient","reason":"unsupportedProtocolVersion"},)"
          R"("supportedProtocolVersions":[4]})")},
      ClientError::Session{
          decoded<pg::SessionFailure>(R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":1024})"),
          decoded<pg::TraceId>(R"("0123456789abcdef0123456789abcdef")")},
      ClientError::Disconnected{4001, close_frames::CloseFrameName::helloTimeout},
      ClientError::OutcomeUnknown{decoded<pg::ActionId>(R"("0f8fad5b-d9cb-469f-a165-70867728950e")")},
      ClientError::indeterminate(operations::ControlOperation::revokeKeyboardKey),
      ClientError::transport(error::TransportFailure::unavailable),
      ClientError::cancelled(),
      ClientError::protocol_violation(),
      ClientError::local(error::LocalFailure::backpressure),
      ClientError::identity(error::IdentityFailure::rejected),
  };
}

}  // namespace

extern "C" void velunor_test_fail_with_client_error(CoreBuffer error, CoreCallStatus* status) {
  using namespace velunor::ffi;
  call_entry<void>(status, [&]() -> EntryResult<void> {
    auto lifted = try_lift<ClientError>(error);
    if (!lifted) return std::unexpected(argument_failure("error", lifted.error()));
    return std::unexpected(typed_failure(*lifted));
  });
}

extern "C" void velunor_test_fail_with_core_client_error(uint8_t which, CoreCallStatus* status) {
  using namespace velunor::ffi;
  call_entry<void>(status,
                   [&]() -> EntryResult<void> { return std::unexpected(typed_failure(core_errors().at(which - 1))); });
}

extern "C" void velunor_test_fail_with_core_identity_failure(uint8_t position, CoreCallStatus* status) {
  using namespace velunor::ffi;
  call_entry<void>(status, [&]() -> EntryResult<void> {
    return std::unexpected(
        typed_failure(ClientError::identity(static_cast<velunor::client::error::IdentityFailure>(position))));
  });
}
