#pragma once

#include <expected>

#include "velunor/async/duration.hpp"
#include "velunor/client/config/api_origin.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/retry/retry_policy.hpp"
#include "velunor/protocol/copy/copy_platform.hpp"
#include "velunor/protocol/generated/constants.hpp"
#include "velunor/protocol/generated/versions.hpp"

namespace velunor::client::config {

using async::Duration;

// What the control client and the live dictation client are built from. The
// time limits hold the defaults the core builds; origin and agent version
// have none.
struct ClientConfiguration {
  ApiOrigin origin;
  protocol::generated::AgentVersion agent_version;
  // Control requests without a deadline of their own.
  Duration request_deadline = Duration::from_seconds(30);
  // Keyboard-key signing of a live upgrade request.
  Duration keyboard_signing_deadline = Duration::from_seconds(10);
  // From the client hello to the server's handshake answer.
  Duration handshake_deadline = Duration::from_seconds(10);
  // Total time for retrying a failed upgrade when the opener gives none;
  // zero turns those retries off.
  Duration upgrade_retry_budget = Duration::from_seconds(2);
  Duration heartbeat_interval = Duration::from_seconds(5);
  // Time a cancelled live session gets before it is forced to end.
  Duration cancel_deadline = Duration::from_seconds(2);
  // Time the live reader keeps reading after the session's end was admitted.
  Duration linger_deadline = Duration::from_seconds(2);
  // Time for writing one frame on the live channel.
  Duration send_deadline = Duration::from_seconds(10);
  retry::RetryPolicy retry{};
  protocol::generated::constants::ProtocolLimits limits{};
  // The platform given in the core configuration; the live client refuses to
  // open a session for `windows`.
  protocol::copy::CopyPlatform platform = protocol::copy::CopyPlatform::macos;

  // The configuration when every time limit but the upgrade budget is
  // non-zero, the retry policy allows at least one attempt and the message
  // limit is at least 1; Local(configuration) otherwise.
  static std::expected<ClientConfiguration, error::ClientError> validated(ClientConfiguration configuration);
  // The configuration a core builds: the defaults above with the origin, the
  // agent version and the platform, validated.
  static std::expected<ClientConfiguration, error::ClientError> for_core(
      ApiOrigin origin, protocol::generated::AgentVersion agent_version, protocol::copy::CopyPlatform platform);
};

}  // namespace velunor::client::config
