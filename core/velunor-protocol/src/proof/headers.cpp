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
  out.push_back(bearer_only(request.bearer_token.view()));
  out.push_back({"x-velunor-device-timestamp", Secret::decimal(request.timestamp)});
  out.push_back({"x-velunor-device-nonce", Secret(request.nonce.text())});
  out.push_back({"x-velunor-device-signature", Secret(signature.text())});
  if (const auto* device = std::get_if<generated::DeviceId>(&request.subject)) {
    out.push_back({"x-velunor-device-id", Secret(device->text())});
  } else {
    out.push_back({"x-velunor-device-key-fingerprint",
                   Secret(std::get<generated::DeviceKeyFingerprint>(request.subject).text())});
  }
  return out;
}

Header bearer_only(std::string_view bearer_token) {
  // Sized once, so that no copy of the token is left behind by a regrowth.
  std::string value;
  value.reserve(7 + bearer_token.size());
  value += "Bearer ";
  value += bearer_token;
  return {"authorization", Secret::taking(value)};
}

}  // namespace velunor::protocol::proof::headers
