#include "velunor/client/control/preferences_write_back.hpp"

#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/views/preferences.hpp"

namespace velunor::client::control {

using operations::ControlOperation;

std::expected<protocol::generated::Preferences, error::ClientError> saved_platform(std::string_view body,
                                                                                   std::int64_t expected_revision,
                                                                                   ControlOperation operation) {
  const auto unknown = std::unexpected(error::ClientError::indeterminate(operation));
  const auto answer =
      protocol::runtime::schema::decode_canonical<protocol::generated::PlatformPreferencesResponse>(body);
  if (!answer) return unknown;
  auto stored = protocol::views::preferences::stored(*answer);
  if (!stored) return unknown;
  // Checked before subtracting, so that no revision can overflow.
  const std::int64_t revision = stored->revision().value();
  if (revision < 1 || revision - 1 != expected_revision) return unknown;
  return std::move(*stored);
}

}  // namespace velunor::client::control
