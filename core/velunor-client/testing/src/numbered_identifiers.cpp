#include "velunor/client/testing/numbered_identifiers.hpp"

#include <cstdio>
#include <string>

#include "velunor/async/changes.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::testing {

namespace generated = protocol::generated;

std::expected<generated::SessionId, error::ClientError> NumberedIdentifiers::session_id() const {
  auto id = generated::SessionId::make(protocol::runtime::NativeText::from_text(std::string(kLiveSession)));
  if (!id) return std::unexpected(error::ClientError::local(error::LocalFailure::configuration));
  return std::move(*id);
}

std::expected<generated::EventId, error::ClientError> NumberedIdentifiers::event_id() const {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", issued_.fetch_add(1) + 1);
  async::test_changes().notify();
  auto id = generated::EventId::make(protocol::runtime::NativeText::from_text(text));
  if (!id) return std::unexpected(error::ClientError::local(error::LocalFailure::configuration));
  return std::move(*id);
}

}  // namespace velunor::client::testing
