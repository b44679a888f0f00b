#include "velunor/ffi/ports/exclusion_bridge.hpp"

#include <string>

namespace velunor::ffi::ports {

std::expected<void, client::cache::SnapshotStoreFailure> ExclusionBridge::exclude_from_backup(
    std::string_view directory) {
  if (shell_->exclude_from_backup(std::string(directory))) return {};
  return std::unexpected(client::cache::SnapshotStoreFailure::Storage);
}

void ExclusionBridge::write_debug(std::ostream& out) const { out << "ExclusionBridge"; }

}  // namespace velunor::ffi::ports
