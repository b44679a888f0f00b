#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "velunor/protocol/generated/reliability_ids.hpp"
#include "velunor/protocol/generated/reliability_vocab.hpp"

namespace velunor::session::reliability {

// Who recorded a reliability record: the client's version core, build, OS
// major version and release channel, stamped on every event, marker and
// trace.
struct ReliabilityClientFacts {
  protocol::generated::ReliabilityVersion client_version;
  // 1 to 2147483647.
  std::int64_t client_build = 1;
  // 14 to 99.
  std::int64_t os_major = 14;
  protocol::generated::ReliabilityChannel channel = protocol::generated::ReliabilityChannel::unknown;

  // The facts of a set-up, or none when the version or the build cannot be
  // reported: the version's core must be a valid version, the build a
  // positive decimal (capped at 2147483647); the OS major version is clamped
  // to 14..99; a channel other than exactly "production" or "internal" is
  // unknown.
  static std::optional<ReliabilityClientFacts> of(std::optional<std::string_view> version,
                                                  std::optional<std::string_view> build,
                                                  std::optional<std::string_view> channel, std::int64_t os_major);
  // "1.4.2-beta.3+77" gives "1.4.2": the text before the first "-", then
  // before the first "+"; none when that is not a valid version.
  static std::optional<protocol::generated::ReliabilityVersion> semver_core(std::string_view version);
  // Exactly "production" or "internal"; none for any other name.
  static std::optional<protocol::generated::ReliabilityChannel> channel_named(std::string_view name);

  friend bool operator==(const ReliabilityClientFacts&, const ReliabilityClientFacts&) = default;
};

std::ostream& operator<<(std::ostream& out, const ReliabilityClientFacts& facts);

}  // namespace velunor::session::reliability
