#pragma once

// What the service's fuzz targets share: a data folder of their own, the
// log dropped, a sign-in whose access token an input may name.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "velunor/service/log/log.hpp"

namespace velunor::service::fuzzing {

[[noreturn]] inline void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// A folder under the temporary folder, new for this process.
inline std::filesystem::path data_folder(std::string_view name) {
  auto folder =
      std::filesystem::temp_directory_path() / ("velunor-fuzz-" + std::string(name) + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline log::Log quiet_log() {
  return log::Log([](log::Level, std::string_view) {});
}

}  // namespace velunor::service::fuzzing
