#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/proof/message.hpp"
#include "velunor/protocol/secret.hpp"

namespace velunor::protocol::proof::headers {

// One request header; names are lower case. Values carry the bearer token and
// the proof, so they are held as secrets and the debug form shows the name only.
struct Header {
  std::string name;
  Secret value;

  std::string debug() const;
  friend bool operator==(const Header&, const Header&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Header& header) { return out << header.debug(); }
};

// "authorization", "x-velunor-device-timestamp", "x-velunor-device-nonce",
// "x-velunor-device-signature", then "x-velunor-device-id" or
// "x-velunor-device-key-fingerprint" after the subject.
std::vector<Header> signed_request(const DeviceProofRequest& request, const generated::DeviceProofSignature& signature);

// "authorization" alone, for a request authorised by the bearer token only.
Header bearer_only(std::string_view bearer_token);

}  // namespace velunor::protocol::proof::headers
