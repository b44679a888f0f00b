#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "cache/file_system.hpp"

// The file handling the local stores share: entries are looked at and removed
// as themselves, never through a link, and a file is replaced so that a crash
// at any moment leaves the old or the new one whole.
namespace velunor::client::cache {

inline constexpr mode_t kPrivateDirectoryMode = 0700;
inline constexpr mode_t kPrivateFileMode = 0600;

// The error a failed system call left in errno.
std::error_code last_error() noexcept;

// The entry itself, never what a link points at; none when nothing can be
// looked at there.
std::optional<struct stat> look_at(const std::filesystem::path& path);

// Whether what look_at saw is a directory.
inline bool is_directory(const std::optional<struct stat>& status) { return status && S_ISDIR(status->st_mode); }

// Removes the entry at path as itself: a directory with everything in it,
// anything else (a link too) as one entry. Nothing there is success.
std::error_code remove_entry(FileSystem& file_system, const std::filesystem::path& path);

// Removes every entry of the directory that keep does not want, as
// remove_entry does.
std::error_code remove_entries(FileSystem& file_system, const std::filesystem::path& directory,
                               const std::function<bool(const std::string& name, const struct stat&)>& keep);

// Makes the directory owner-only: whatever else stands at its path goes, it
// and any missing parents are made and recorded in their parents on disk,
// and its permission bits become 0700.
std::error_code ensure_private_directory(FileSystem& file_system, const std::filesystem::path& directory);

// At most limit + 1 bytes of an open file, so that the caller can tell a file
// longer than limit.
std::expected<std::string, std::error_code> read_up_to(FileSystem& file_system, int fd, std::uint64_t limit);

// Replaces file with the bytes: written to temporary (whatever stood there
// first removed; created owner-only, never through a link), forced to disk,
// renamed over file, and the rename forced to disk. A failure before the
// rename removes the temporary file and leaves the old file as it was.
std::error_code replace_durably(FileSystem& file_system, const std::filesystem::path& temporary,
                                const std::filesystem::path& file, std::string_view bytes);

}  // namespace velunor::client::cache
