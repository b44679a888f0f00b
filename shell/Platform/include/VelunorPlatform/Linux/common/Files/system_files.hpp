#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "VelunorPlatform/Files/files.hpp"
#include "VelunorPlatform/Host/host.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"

namespace VelunorPlatform::Linux {

// The computer's own files. Extended attributes are the file system's own:
// a person's programs may set only those in the `user.` namespace, never on
// a symbolic link (EPERM), and a file system that keeps none refuses them
// (ENOTSUP), as does any name outside a namespace. A copy takes the user
// attributes along where its file system keeps them; a move never leaves
// its file system (EXDEV). The Trash is the desktop's own: the item moved
// into its `files` folder beside a `.trashinfo` record in `info` of where
// it was and when it was trashed, which the file manager restores it from;
// an item on another file system than the Trash is not trashed (EXDEV).
// Nothing here reads an information table: no program on this system
// carries one.
class SystemFiles final : public Files {
 public:
  // Trashes into the Trash folder given, when there is one, dating each
  // record by the clock's wall time.
  SystemFiles(const HostClock& clock, std::optional<std::filesystem::path> trash);

  // The user's Trash: `Trash` in the data folder ($XDG_DATA_HOME, else
  // ~/.local/share).
  static std::optional<std::filesystem::path> homeTrash(const ProcessEnvironment& environment);

  int setExtendedAttribute(const std::string& path, std::string_view name, std::span<const std::uint8_t> value,
                           std::uint32_t position, int options) override;
  std::optional<std::vector<std::uint8_t>> extendedAttribute(const std::string& path, std::string_view name,
                                                             int options) override;
  int removeExtendedAttribute(const std::string& path, std::string_view name, int options) override;

  bool fileExists(const std::string& path) override;
  std::expected<void, int> copyItem(const std::string& from, const std::string& to) override;
  std::expected<void, int> moveItem(const std::string& from, const std::string& to) override;
  // ENOTSUP when the user has no Trash (no home folder).
  std::expected<std::string, int> trashItem(const std::string& path) override;
  std::expected<void, int> removeItem(const std::string& path) override;
  std::expected<std::vector<std::string>, int> enumerate(const std::string& folder) override;
  // Read-only when the file system is mounted so; the volume is the folder
  // it is mounted at.
  std::expected<VolumeFacts, int> volumeFacts(const std::string& path) override;
  std::optional<PreferenceTable> informationTable(const std::string& path) override;

 private:
  const HostClock* clock_;
  std::optional<std::filesystem::path> trash_;
};

}  // namespace VelunorPlatform::Linux
