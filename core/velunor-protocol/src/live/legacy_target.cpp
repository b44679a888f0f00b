#include "velunor/protocol/live/legacy_target.hpp"

#include <variant>

#include "velunor/protocol/json/violation.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::protocol::live {

std::expected<generated::LegacyTarget, runtime::DecodeError> legacy_target_from(const SessionTarget& target) {
  const auto* macos = std::get_if<generated::ApplicationMacosPayload>(&target.application.value());
  if (macos == nullptr) {
    return std::unexpected(runtime::DecodeError(json::SchemaViolation::at({"application"}, json::Issue::AnyOf)));
  }
  // The bundle identifier travels as text: an unpaired surrogate becomes
  // U+FFFD, which the legacy application's pattern then refuses.
  auto application =
      generated::LegacyTargetApplication::make(runtime::NativeText::from_text(macos->bundle_id().text()));
  if (!application) return std::unexpected(std::move(application.error()));
  return generated::LegacyTarget(target.target_id, std::move(*application), target.role, target.editable,
                                 target.secure_state, target.capabilities);
}

}  // namespace velunor::protocol::live
