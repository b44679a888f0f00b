#pragma once

#include <expected>
#include <ostream>
#include <string>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/ports/os_random.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/reliability_ids.hpp"

namespace velunor::client::ports {

// Where session and event identifiers come from, so that tests can fix them.
// Shared between threads.
class IdentifierSource {
 public:
  virtual ~IdentifierSource() = default;
  virtual std::expected<protocol::generated::SessionId, error::ClientError> session_id() const = 0;
  virtual std::expected<protocol::generated::EventId, error::ClientError> event_id() const = 0;
  virtual void write_debug(std::ostream& out) const = 0;
};

std::ostream& operator<<(std::ostream& out, const IdentifierSource& source);

// Random version-4 UUIDs from the operating system. A failing random source
// is Local(configuration).
class SystemIdentifierSource final : public IdentifierSource {
 public:
  std::expected<std::string, error::ClientError> random_uuid() const;
  std::expected<protocol::generated::SessionId, error::ClientError> session_id() const override;
  std::expected<protocol::generated::EventId, error::ClientError> event_id() const override;
  // SystemIdentifierSource { random: OsRandom }
  void write_debug(std::ostream& out) const override;

 private:
  OsRandom random_;
};

}  // namespace velunor::client::ports
