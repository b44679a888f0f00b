// Enrolment, the device list and revocation.
#include <algorithm>

#include "api/device_form.hpp"
#include "velunor/protocol/generated/devices.hpp"
#include "velunor/protocol/generated/enrollment.hpp"
#include "velunor/service/api/handlers.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/api/wire.hpp"
#include "velunor/service/identity/random.hpp"
#include "velunor/service/store/accounts.hpp"
#include "velunor/service/store/devices.hpp"

namespace velunor::service::api::handlers {
namespace {

namespace generated = protocol::generated;
using protocol::json::JsonValue;
using store::devices::DeviceRow;

// Active devices one account may hold.
constexpr std::int64_t kMaxDevices = 20;
constexpr std::string_view kPlatformContract = "api-policy-2";

// What enrolment reads from either request form.
struct Enrolment {
  std::string public_key;
  std::string name;
  std::string platform;
  std::string agent_version;
  std::optional<std::string> os_version;
};

std::expected<Enrolment, http::HttpAnswer> read_enrolment(const Call& call, bool platform_contract) {
  if (platform_contract) {
    auto request = wire::decode_request<generated::PlatformEnrollDeviceRequest>(call.request.body);
    if (!request) return std::unexpected(request.error());
    const auto& r = request->registration();
    return Enrolment{r.public_key().text(), r.name().text(), *r.platform().canonical_json().text(),
                     r.agent_version().text(), r.os_version() ? std::optional(r.os_version()->text()) : std::nullopt};
  }
  auto request = wire::decode_request<generated::EnrollDeviceRequest>(call.request.body);
  if (!request) return std::unexpected(request.error());
  return Enrolment{request->public_key().text(), request->name().text(), "macos", request->agent_version().text(),
                   request->os_version() ? std::optional(request->os_version()->text()) : std::nullopt};
}

http::HttpAnswer enrolled(const DeviceRow& device, bool platform_contract) {
  if (!platform_contract) return wire::answer_as<generated::Device>(201, device_form::json(device));
  return wire::answer_as<generated::PlatformEnrollDeviceResponse>(
      201, JsonValue::ordered(
               {{"policyContract", JsonValue::string(kPlatformContract)}, {"device", device_form::json(device)}}));
}

// Whether the query selects the platform contract: the legacy one without
// "contract", the platform one by it; another contract is refused.
std::expected<bool, http::HttpAnswer> platform_contract_of(const QueryPairs& query) {
  const auto* contract = query.get("contract");
  if (contract == nullptr) return false;
  if (*contract != kPlatformContract && *contract != "api-policy-1") {
    return std::unexpected(refusal::validation_failed("contract", "enum"));
  }
  return *contract == kPlatformContract;
}

}  // namespace

http::HttpAnswer store_failed(Services& services, const store::StoreError& error) {
  services.log.error("the database failed: " + error.message);
  return refusal::service_unavailable("databaseUnavailable");
}

http::HttpAnswer proof_failed(Services& services, const identity::ProofFailure& failure) {
  if (const auto* refused = std::get_if<identity::ProofRefusal>(&failure)) {
    return refusal::device_proof_rejected(identity::name(*refused));
  }
  if (const auto* held = std::get_if<identity::ProofsHeld>(&failure)) {
    if (held->recorded == store::NonceJournal::Recorded::full) return refusal::server_overloaded(held->retry_after_ms);
    return refusal::rate_limited(held->retry_after_ms);
  }
  return store_failed(services, std::get<store::StoreError>(failure));
}

http::HttpAnswer enroll_device(Services& services, Call& call) {
  if (call.query.unknown({"contract"}) != nullptr) return refusal::validation_failed("query", "format");
  auto platform_contract = platform_contract_of(call.query);
  if (!platform_contract) return platform_contract.error();
  auto enrolment = read_enrolment(call, *platform_contract);
  if (!enrolment) return enrolment.error();
  const std::string fingerprint = identity::DeviceProofCheck::fingerprint(enrolment->public_key);
  if (fingerprint.empty()) return refusal::validation_failed("publicKey", "format");
  if (auto proven = services.proofs.enrollment(call.request, call.bearer_token, enrolment->public_key, call.user_id);
      !proven) {
    return proof_failed(services, proven.error());
  }
  std::optional<http::HttpAnswer> refused;
  DeviceRow device;
  auto done = services.db.transaction<void>([&]() -> store::Stored<void> {
    auto existing = store::devices::by_fingerprint(services.db, fingerprint);
    if (!existing) return std::unexpected(existing.error());
    if (*existing) {
      // The same key enrolled again by its own account, still active: an
      // answer lost on the way, so the same device is answered again.
      if ((*existing)->user_id == call.user_id && !(*existing)->revoked_at) {
        device = **existing;
        return {};
      }
      refused = refusal::conflict("deviceAlreadyEnrolled");
      return {};
    }
    auto owned = store::devices::of_user(services.db, call.user_id);
    if (!owned) return std::unexpected(owned.error());
    const auto active = std::ranges::count_if(*owned, [](const DeviceRow& row) { return !row.revoked_at; });
    if (active >= kMaxDevices) {
      refused = refusal::limit_exceeded("devices", kMaxDevices);
      return {};
    }
    const std::int64_t now = services.clock();
    device = DeviceRow{identity::random::uuid(),
                       call.user_id,
                       fingerprint,
                       enrolment->public_key,
                       enrolment->name,
                       enrolment->platform,
                       enrolment->agent_version,
                       enrolment->os_version,
                       now,
                       now,
                       std::nullopt,
                       call.sign_in};
    return store::devices::add(services.db, device);
  });
  if (!done) {
    if (done.error().kind == store::StoreError::Kind::duplicate) return refusal::conflict("deviceAlreadyEnrolled");
    return store_failed(services, done.error());
  }
  if (refused) return *refused;
  return enrolled(device, *platform_contract);
}

http::HttpAnswer list_devices(Services& services, Call& call) {
  if (call.query.unknown({"contract", "cursor", "limit"}) != nullptr) {
    return refusal::validation_failed("query", "format");
  }
  // Every device fits one page: the service never hands out a cursor.
  if (call.query.get("cursor") != nullptr) return refusal::validation_failed("cursor", "format");
  auto platform_contract = platform_contract_of(call.query);
  if (!platform_contract) return platform_contract.error();
  auto devices = store::devices::of_user(services.db, call.user_id);
  if (!devices) return store_failed(services, devices.error());
  auto items = device_form::list(*devices, *platform_contract);
  const auto total = static_cast<std::int64_t>(items.if_array()->size());
  return {200, protocol::json::canonical::serialize(
                   JsonValue::ordered({{"items", std::move(items)}, {"total", JsonValue::integer(total)}}))};
}

http::HttpAnswer revoke_device(Services& services, Call& call) {
  const auto* id = call.route.parameter("deviceId");
  if (id == nullptr || !generated::DeviceId::make(protocol::runtime::NativeText::from_text(*id))) {
    return refusal::validation_failed("deviceId", "format");
  }
  std::optional<http::HttpAnswer> refused;
  auto done = services.db.transaction<void>([&]() -> store::Stored<void> {
    auto device = store::devices::by_id(services.db, *id);
    if (!device) return std::unexpected(device.error());
    // Another account's device, or none: the same refusal, so that device
    // identifiers cannot be probed.
    if (!*device || (*device)->user_id != call.user_id) {
      refused = refusal::forbidden("notPermitted");
      return {};
    }
    if (auto revoked = store::devices::revoke(services.db, *id, services.clock()); !revoked) return revoked;
    // A revoked device's sign-in ends with it: its tokens could otherwise
    // enrol the same computer again under a new key.
    if (!(*device)->sign_in) return {};
    if (auto keys = store::accounts::end_keyboard_keys_of(services.db, *(*device)->sign_in); !keys) return keys;
    return store::accounts::end_family(services.db, *(*device)->sign_in);
  });
  if (!done) return store_failed(services, done.error());
  if (refused) return *refused;
  return {204, {}};
}

}  // namespace velunor::service::api::handlers
