#include "velunor/features/settings/engine/refusal.hpp"

namespace velunor::features::settings::engine {

std::optional<client::preferences::AppOverrideRefusal> refusal(const client::error::ClientError& failure) {
  using client::error::ClientError;
  if (const auto* local = failure.as<ClientError::Local>();
      local != nullptr && local->failure == client::error::LocalFailure::invalidInput) {
    return client::preferences::AppOverrideRefusal::Invalid;
  }
  if (const auto* api = failure.as<ClientError::Api>()) {
    return client::preferences::AppOverrideInput::refusal(api->body);
  }
  return std::nullopt;
}

}  // namespace velunor::features::settings::engine
