#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velunor/protocol/generated/application_policy.hpp"
#include "velunor/service/api/account_deletions.hpp"
#include "velunor/service/api/query.hpp"
#include "velunor/service/api/route_table.hpp"
#include "velunor/service/http/message.hpp"
#include "velunor/service/identity/clock.hpp"
#include "velunor/service/identity/device_proof.hpp"
#include "velunor/service/identity/sign_in.hpp"
#include "velunor/service/live/live_channel.hpp"
#include "velunor/service/log/log.hpp"
#include "velunor/service/store/database.hpp"

namespace velunor::service::api {

// The application policy the bootstrap serves: the configured denials, or
// the built-in floor, under a revision.
struct PolicySource {
  std::int64_t revision = 1;
  std::vector<protocol::generated::ApplicationDenial> rules;
  // The SHA-256 digest of the rules' canonical JSON, lower-case hex.
  std::string source_digest;

  // The built-in floor at revision 1.
  static PolicySource floor();
  // The policy file: {"revision": n, "rules": [ApplicationDenial, ...]},
  // read strictly; the reason it was refused otherwise.
  static std::expected<PolicySource, std::string> from_file_text(std::string_view text);
};

// What every handler works with, from the server's handler threads at
// once: each part is safe to share between them.
struct Services {
  store::Database& db;
  identity::SignIn& sign_in;
  identity::DeviceProofCheck& proofs;
  identity::Clock clock;
  const PolicySource& policy;
  log::Log log;
  // The live dictation channel; none refuses its upgrade.
  live::LiveChannel* live = nullptr;
  // What carries out the deletions asked for; none leaves them recorded.
  AccountDeletions* deletions = nullptr;
};

// One authorised request to a control operation.
struct Call {
  const http::HttpRequest& request;
  RouteMatch route;
  QueryPairs query;
  std::string user_id;
  // The proving device, for operations a device signs.
  std::optional<std::string> device_id;
  const protocol::Secret& bearer_token;
  // The sign-in the bearer token belongs to.
  std::string sign_in;
};

}  // namespace velunor::service::api
