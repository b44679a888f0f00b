#include "velunor/ffi/keyboard/keyboard_functions.hpp"

#include <type_traits>
#include <variant>

#include "velunor/ffi/generated/client_error_converters.hpp"
#include "velunor/ffi/generated/keyboard_values_converters.hpp"
#include "velunor/ffi/generated/protocol_values_converters.hpp"
#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/session/keyboard/field.hpp"
#include "velunor/session/target/line_breaks.hpp"

namespace velunor::ffi::keyboard {

namespace {

session::target::KeyboardContext context_of(const session::generated::KeyboardFieldTypes& types) {
  return session::keyboard::field(types.keyboard_type, types.return_key_kind);
}

}  // namespace

std::optional<std::string> keyboard_insertion(const std::string& text,
                                              const session::generated::KeyboardFieldTypes& opened,
                                              const session::generated::KeyboardFieldTypes& now) {
  return session::target::line_breaks::keyboard_insertion(text, context_of(opened), context_of(now));
}

generated::KeyboardDictationCopy keyboard_dictation_copy() {
  namespace copy = protocol::copy;
  return generated::KeyboardDictationCopy{
      .dictate = copy::keyboard_dictation_dictate(),
      .stop_dictating = copy::keyboard_dictation_stop_dictating(),
      .getting_ready = copy::keyboard_dictation_getting_ready(),
      .writing = copy::keyboard_dictation_writing(),
      .undo = copy::keyboard_dictation_undo(),
      .kept = copy::keyboard_dictation_kept(),
      .copy = copy::keyboard_dictation_copy(),
      .not_heard = copy::keyboard_dictation_not_heard(),
      .offline = copy::keyboard_dictation_offline(),
      .busy = copy::keyboard_dictation_busy(),
      .server = copy::keyboard_dictation_server(),
      .timed_out = copy::keyboard_dictation_timed_out(),
      .mic_failed = copy::keyboard_dictation_mic_failed(),
      .full_access_off = copy::keyboard_dictation_full_access_off(),
      .signed_out = copy::keyboard_dictation_signed_out(),
      .no_key = copy::keyboard_dictation_no_key(),
      .web_view_failed = copy::keyboard_dictation_web_view_failed(),
      .capture_failed_twice = copy::keyboard_dictation_capture_failed_twice(),
      .low_memory = copy::keyboard_dictation_low_memory(),
      .remote_off = copy::keyboard_dictation_remote_off(),
  };
}

bool keyboard_sign_in_keeps(const session::generated::KeyboardSignIn& sign_in,
                            const std::optional<std::string>& marker) {
  using SignIn = session::generated::KeyboardSignIn;
  if (std::holds_alternative<SignIn::unread>(sign_in.value)) return true;
  const auto* signed_in = std::get_if<SignIn::signedIn>(&sign_in.value);
  return signed_in != nullptr && marker.has_value() && *marker == signed_in->marker;
}

std::optional<std::string> keyboard_sign_in_marker() {
  auto marker = session::keyboard::new_marker();
  if (!marker) return std::nullopt;
  return std::move(*marker);
}

std::uint8_t keyboard_key_failure_code(const session::generated::KeyboardKeyRegistrationError& failure) {
  using Failure = session::generated::KeyboardKeyRegistrationError;
  using client::error::ClientError;
  return std::visit(
      [](const auto& value) -> std::uint8_t {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, Failure::Unavailable>) {
          return 1;
        } else if constexpr (std::is_same_v<Case, Failure::Key>) {
          return 2;
        } else {
          if (const auto* api = value.error.template as<ClientError::Api>();
              api != nullptr && std::holds_alternative<protocol::generated::DeviceProofRejected>(api->body.value())) {
            return 3;
          }
          return value.error.template is<ClientError::Transport>() ? 4 : 5;
        }
      },
      failure.value);
}

std::uint8_t keyboard_key_failure_code(const ReturnedKeyFailure& failure) {
  if (const auto* server = std::get_if<ReturnedKeyFailure::Server>(&failure.value)) {
    return server->device_proof_rejected ? 3 : 5;
  }
  return keyboard_key_failure_code(std::get<session::generated::KeyboardKeyRegistrationError>(failure.value));
}

std::optional<ReturnedKeyFailure> read_returned_key_failure(ByteReader& in) {
  // The case numbers of the registration error's Client case and of the
  // client error's Api and Session cases.
  constexpr std::int32_t client_case = 3;
  constexpr std::int32_t api_case = 1;
  constexpr std::int32_t session_case = 4;
  ByteReader ahead = in;
  const auto outer = ahead.read_i32();
  const auto inner = ahead.read_i32();
  if (outer != client_case || (inner != api_case && inner != session_case)) {
    auto error = Converter<session::generated::KeyboardKeyRegistrationError>::read(in);
    if (!error) return std::nullopt;
    return ReturnedKeyFailure{std::move(*error)};
  }
  (void)in.read_i32();
  (void)in.read_i32();
  if (inner == api_case) {
    const auto body = Converter<generated::ApiFailure>::read(in);
    if (!body) return std::nullopt;
    return ReturnedKeyFailure{
        ReturnedKeyFailure::Server{body->code == protocol::errors::ApiErrorCode::DeviceProofRejected}};
  }
  if (!Converter<generated::SessionFailureReport>::read(in)) return std::nullopt;
  const auto traced = in.read_tag();
  if (!traced) return std::nullopt;
  if (*traced && !Converter<protocol::generated::TraceId>::read(in)) return std::nullopt;
  return ReturnedKeyFailure{ReturnedKeyFailure::Server{}};
}

}  // namespace velunor::ffi::keyboard
