#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VelunorShellPorts {

// The extended attribute by which a desktop's backups leave a directory
// out, and the value that asks them to.
struct BackupMark {
  std::string attribute;
  std::vector<std::uint8_t> value;
  friend bool operator==(const BackupMark&, const BackupMark&) = default;
};

}  // namespace VelunorShellPorts
