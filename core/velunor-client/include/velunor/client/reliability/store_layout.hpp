#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/client/error/client_error.hpp"

namespace velunor::client::reliability::store {

// The names a file store is laid out with. Each directory also holds the
// lock file, and writes go through a temporary file beside their target.
struct StoreLayout {
  std::string_view directory;
  std::string_view queue_file;
  std::optional<std::string_view> marker_file;

  static const StoreLayout reliability_queue;
  static const StoreLayout dictation_traces;
};

inline constexpr std::string_view kLockFile = "queue.lock";

// "." + file name + ".tmp".
std::string temporary_name(std::string_view file);

// The directory of a store: root, name, the layout's directory. The root must
// be an absolute UTF-8 path; the name 1 to 255 bytes of ASCII letters,
// digits, "-" and ".", not starting with "."; otherwise Local(configuration).
// Nothing is created.
std::expected<std::filesystem::path, error::ClientError> laid_out(std::string_view root, std::string_view name,
                                                                  const StoreLayout& layout);

}  // namespace velunor::client::reliability::store
