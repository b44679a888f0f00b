#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace VelunorPlatform::FileTree {

// The errno of a failed file-system call; EIO when it named none.
int code(const std::error_code& error) noexcept;

// Whether anything is at the path, a link whose target is gone included.
bool present(const std::filesystem::path& path);

// The path with its trailing separators removed.
std::string trimmed(std::string path);

// What a copy tells its caller about each file and folder it copies.
struct CopyWatch {
  // Before an entry is copied: an errno stops the copy there.
  std::function<std::optional<int>(const std::filesystem::path& from)> before;
  // Once the entry is copied.
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> after;
};

// Copies the file, link or folder with everything below it to a path where
// nothing exists yet: the folder itself first, then what lies below in
// order, so that a failure half-way leaves a real partial copy. Links are
// copied as links.
std::expected<void, int> copy(const std::filesystem::path& from, const std::filesystem::path& to,
                              const CopyWatch& watch = {});

// Removes the file, link or folder with everything below it.
std::expected<void, int> remove(const std::filesystem::path& path);

// Every file and folder below the folder, at any depth, in order, each named
// below `shownAs` (the folder as its caller spells it).
std::expected<std::vector<std::string>, int> enumerate(const std::filesystem::path& folder, const std::string& shownAs);

}  // namespace VelunorPlatform::FileTree
