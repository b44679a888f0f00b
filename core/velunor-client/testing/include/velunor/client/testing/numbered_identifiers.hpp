#pragma once

#include <atomic>
#include <expected>
#include <ostream>
#include <string_view>

#include "velunor/client/ports/identifier_source.hpp"

namespace velunor::client::testing {

// The session id every live session of the tests gets.
inline constexpr std::string_view kLiveSession = "6f1c2b1e-8d3a-4c59-9b7e-2a4d5e6f7a8b";

// A fixed session id and numbered event ids; counts the event ids handed out.
class NumberedIdentifiers final : public ports::IdentifierSource {
 public:
  std::expected<protocol::generated::SessionId, error::ClientError> session_id() const override;
  // "00000000-0000-4000-8000-000000000001", then ...02, and so on.
  std::expected<protocol::generated::EventId, error::ClientError> event_id() const override;
  void write_debug(std::ostream& out) const override { out << "NumberedIdentifiers"; }
  int issued() const { return issued_.load(); }

 private:
  mutable std::atomic<int> issued_{0};
};

}  // namespace velunor::client::testing
