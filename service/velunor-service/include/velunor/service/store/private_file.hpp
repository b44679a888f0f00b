#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velunor::service::store {

// Writes `bytes` to a new file beside `file`, fsyncs it, renames it over
// `file` and fsyncs the folder; the file is the user's alone (0600). The
// reason it failed otherwise.
std::expected<void, std::string> write_file(const std::filesystem::path& file, std::string_view bytes);

// The whole file, or the reason it could not be read.
std::expected<std::string, std::string> read_file(const std::filesystem::path& file);

// Makes the folder and its parents, the folder itself readable by the user
// only when it is new.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder);

// Whether `path` (`what`: "the data folder", "the authority's key"...) is
// this account's alone: owned by it, neither its group nor others may write
// to it, nor read it when it is `secret`. Otherwise one line naming it and
// saying why it is refused: another account could have put it there or
// changed it (and so chosen the authority clients trust), or could read it.
std::expected<void, std::string> only_ours(const std::filesystem::path& path, std::string_view what, bool secret);

}  // namespace velunor::service::store
