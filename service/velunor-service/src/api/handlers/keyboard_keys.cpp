// The keyboard key of the proving device: registered with a proof that the
// caller holds it, and revoked.
#include "velunor/protocol/generated/enrollment.hpp"
#include "velunor/service/api/handlers.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/api/wire.hpp"
#include "velunor/service/store/devices.hpp"

namespace velunor::service::api::handlers {

http::HttpAnswer register_keyboard_key(Services& services, Call& call) {
  if (!call.query.empty()) return refusal::validation_failed("query", "format");
  auto request = wire::decode_request<protocol::generated::RegisterKeyboardKeyRequest>(call.request.body);
  if (!request) return request.error();
  const std::string public_key(request->public_key().text());
  const std::string fingerprint = identity::DeviceProofCheck::fingerprint(public_key);
  if (fingerprint.empty()) return refusal::validation_failed("publicKey", "format");
  if (auto proven = services.proofs.keyboard_possession(call.request, public_key, {call.user_id, *call.device_id});
      !proven) {
    return proof_failed(services, proven.error());
  }
  auto done = services.db.transaction<void>([&] {
    return store::devices::set_keyboard_key(services.db, *call.device_id, public_key, fingerprint, services.clock(),
                                            call.sign_in);
  });
  if (!done) return store_failed(services, done.error());
  return wire::answer_as<protocol::generated::RegisterKeyboardKeyResponse>(
      200, protocol::json::JsonValue::ordered({{"fingerprint", protocol::json::JsonValue::string(fingerprint)}}));
}

// Revoking a key the device does not have leaves it without one, as asked.
http::HttpAnswer revoke_keyboard_key(Services& services, Call& call) {
  if (!call.query.empty()) return refusal::validation_failed("query", "format");
  auto done =
      services.db.transaction<void>([&] { return store::devices::drop_keyboard_key(services.db, *call.device_id); });
  if (!done) return store_failed(services, done.error());
  return {204, {}};
}

}  // namespace velunor::service::api::handlers
