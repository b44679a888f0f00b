#include "velunor/protocol/live/platform_target.hpp"

#include <utility>

#include "velunor/protocol/views/application.hpp"

namespace velunor::protocol::live {

std::expected<generated::PlatformTarget, runtime::DecodeError> platform_target_from(const SessionTarget& target) {
  auto application = views::application::selected(target.application);
  if (!application) return std::unexpected(std::move(application.error()));
  return generated::PlatformTarget(target.target_id, std::move(*application), target.role, target.editable,
                                   target.secure_state, target.capabilities);
}

}  // namespace velunor::protocol::live
