#include <utility>

#include "velunor/client/control/control_client.hpp"
#include "velunor/client/request_body/validated.hpp"
#include "velunor/protocol/generated/enrollment.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::control {

namespace asio = boost::asio;
namespace generated = protocol::generated;
namespace schema = protocol::runtime::schema;
using error::ClientError;
using error::LocalFailure;
using operations::ControlOperation;

asio::awaitable<std::expected<std::string, ClientError>> ControlClient::register_keyboard_key(
    std::shared_ptr<live::KeyboardKeySigning> key) const {
  constexpr auto operation = ControlOperation::registerKeyboardKey;
  if (!accepts_possession(operations::endpoint(operation).keyboard_proof())) {
    co_return std::unexpected(ClientError::protocol_violation());
  }
  const auto public_key = key->public_key();
  if (!public_key) co_return std::unexpected(ClientError::local(LocalFailure::signing));
  auto encoded = generated::DevicePublicKey::make(
      protocol::runtime::NativeText::from_text(protocol::json::canonical::base64url_encode(*public_key)));
  if (!encoded) co_return std::unexpected(ClientError::local(LocalFailure::invalidInput));
  auto request = generated::RegisterKeyboardKeyRequest::make(std::move(*encoded));
  if (!request) co_return std::unexpected(ClientError::local(LocalFailure::invalidInput));
  auto body = request_body::validated(*request);
  if (!body) co_return std::unexpected(std::move(body.error()));
  auto register_target = target(operation);
  if (!register_target) co_return std::unexpected(std::move(register_target.error()));
  auto performing = perform_as(operation, *register_target, *body, never, nullptr,
                               ControlSigning::device_with_keyboard_possession(key));
  auto answer = co_await std::move(performing);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  auto registered = schema::decode_canonical<generated::RegisterKeyboardKeyResponse>(*answer);
  if (!registered) co_return std::unexpected(ClientError::protocol_violation());
  auto fingerprint = registered->fingerprint().text();
  if (fingerprint != live::keyboard_fingerprint(*public_key)) {
    co_return std::unexpected(ClientError::protocol_violation());
  }
  co_return fingerprint;
}

asio::awaitable<std::expected<void, ClientError>> ControlClient::revoke_keyboard_key() const {
  constexpr auto operation = ControlOperation::revokeKeyboardKey;
  auto revoke_target = target(operation);
  if (!revoke_target) co_return std::unexpected(std::move(revoke_target.error()));
  auto performing = perform(operation, *revoke_target, {});
  auto answer = co_await std::move(performing);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return std::expected<void, ClientError>();
}

}  // namespace velunor::client::control
