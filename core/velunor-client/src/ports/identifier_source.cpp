#include "velunor/client/ports/identifier_source.hpp"

#include <array>
#include <cstdint>

#include "velunor/async/identifiers.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::ports {

namespace {

std::unexpected<error::ClientError> refused() {
  return std::unexpected(error::ClientError::local(error::LocalFailure::configuration));
}

template <typename Id>
std::expected<Id, error::ClientError> validated(std::expected<std::string, error::ClientError> text) {
  if (!text) return std::unexpected(text.error());
  auto id = Id::make(protocol::runtime::NativeText::from_text(*text));
  if (!id) return refused();
  return std::move(*id);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const IdentifierSource& source) {
  source.write_debug(out);
  return out;
}

std::expected<std::string, error::ClientError> SystemIdentifierSource::random_uuid() const {
  std::array<std::uint8_t, 16> bytes{};
  if (!random_.fill(bytes)) return refused();
  return async::identifiers::uuid_v4_text(bytes);
}

std::expected<protocol::generated::SessionId, error::ClientError> SystemIdentifierSource::session_id() const {
  return validated<protocol::generated::SessionId>(random_uuid());
}

std::expected<protocol::generated::EventId, error::ClientError> SystemIdentifierSource::event_id() const {
  return validated<protocol::generated::EventId>(random_uuid());
}

void SystemIdentifierSource::write_debug(std::ostream& out) const {
  out << "SystemIdentifierSource { random: " << random_ << " }";
}

}  // namespace velunor::client::ports
