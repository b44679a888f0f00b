#pragma once

#include <memory>
#include <ostream>
#include <string_view>

#include "velunor/client/cache/file_store.hpp"
#include "velunor/ffi/generated/client_ports.hpp"

namespace velunor::ffi::ports {

// The shell's backup exclusion as the snapshot store's. A refusal is the
// store's storage failure; the shell says no more than that.
class ExclusionBridge final : public client::cache::BackupExclusion {
 public:
  explicit ExclusionBridge(std::shared_ptr<generated::BackupExclusion> shell) : shell_(std::move(shell)) {}

  std::expected<void, client::cache::SnapshotStoreFailure> exclude_from_backup(std::string_view directory) override;
  // "ExclusionBridge".
  void write_debug(std::ostream& out) const override;

 private:
  std::shared_ptr<generated::BackupExclusion> shell_;
};

}  // namespace velunor::ffi::ports
