#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Files/files.hpp"

namespace VelunorPlatform::Simulated {

// The machine's real files, with their extended attributes kept in memory,
// each under the real path of the file it marks: following a symbolic
// link marks its target, not following it marks the link itself. A path
// where nothing exists is refused.
//
// With a root folder, every path the calls take and answer lies under that
// root, which holds the desktop's whole file system (the Trash in
// "/.Trash", mounted volumes). Volumes are facts set on folders;
// any other path lies on the writable start-up volume "/".
class RealFiles final : public Files {
 public:
  explicit RealFiles(std::string root = {}) : root_(std::move(root)) {}

  int setExtendedAttribute(const std::string& path, std::string_view name, std::span<const std::uint8_t> value,
                           std::uint32_t position, int options) override;
  std::optional<std::vector<std::uint8_t>> extendedAttribute(const std::string& path, std::string_view name,
                                                             int options) override;
  int removeExtendedAttribute(const std::string& path, std::string_view name, int options) override;

  bool fileExists(const std::string& path) override;
  std::expected<void, int> copyItem(const std::string& from, const std::string& to) override;
  std::expected<void, int> moveItem(const std::string& from, const std::string& to) override;
  std::expected<std::string, int> trashItem(const std::string& path) override;
  std::expected<void, int> removeItem(const std::string& path) override;
  std::expected<std::vector<std::string>, int> enumerate(const std::string& folder) override;
  std::expected<VolumeFacts, int> volumeFacts(const std::string& path) override;
  std::optional<PreferenceTable> informationTable(const std::string& path) override;

  // Where the path lies on the machine.
  std::string local(const std::string& path) const;

  // The folder is the root of a mounted volume.
  void mountVolume(std::string folder, bool readOnly);
  // Reading volume facts fails from now on.
  void failVolumeFacts(bool fail);
  // The next copy copies that many files and folders, then fails (EIO),
  // leaving what it copied.
  void failCopyAfter(std::size_t entries);
  // The next move onto that path fails (EIO).
  void failNextMoveTo(std::string path);

 private:
  // The real path of the file at `path`, or nothing (errno set).
  static std::optional<std::string> realPath(const std::string& path, int options);
  // Gives the attributes of `from` to `to`; a move (`below`) also takes
  // those of everything below and drops the originals.
  void carryAttributes(const std::filesystem::path& from, const std::filesystem::path& to, bool below);

  std::string root_;
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>, std::less<>> attributes_;
  std::map<std::string, bool, std::less<>> volumes_;
  bool failVolumes_ = false;
  std::optional<std::size_t> copyBudget_;
  std::optional<std::string> failingMove_;
};

}  // namespace VelunorPlatform::Simulated
