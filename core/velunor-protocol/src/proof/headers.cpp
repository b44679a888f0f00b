#include "velunor/protocol/proof/headers.hpp"

#include "velunor/protocol/runtime/codec.hpp"
#include "json/debug_form.hpp"

namespace velunor::protocol::proof::headers {

std::string Header::debug() const {
  std::string quoted_name;
  json::debug_form::append_quoted(quoted_name, name);
  return runtime::codec::debug_record("Header", {{"name", quoted_name}, {"value", runtime::codec::redacted()}});
}

std::vector<Header> signed_request(const DeviceProofRequest& request,
                                   const generated::DeviceProofSignature& signature) {
  std::vector<Header> out;
  out.reserve(5);
  out.push_back(bearer_only(request.bearer_token));
  out.push_back({"x-velunor-device-timestamp", std::to_string(request.timestamp)});
  out.push_back({"x-velunor-device-nonce", request.nonce.text()});
  out.push_back({"x-velunor-device-signature", signature.text()});
  if (const auto* device = std::get_if<generated::DeviceId>(&request.subject)) {
    out.push_back({"x-velunor-device-id", device->text()});
  } else {
    out.push_back({"x-velunor-device-key-fingerprint",
                   std::get<generated::DeviceKeyFingerprint>(request.subject).text()});
  }
  return out;
}

Header bearer_only(std::string_view bearer_token) { return {"authorization", "Bearer " + std::string(bearer_token)}; }

}  // namespace velunor::protocol::proof::headers
