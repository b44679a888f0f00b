#pragma once

#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace VelunorApp::testing {

// The upload queues an earlier run of the bundle left under the
// application-support folder; answers their files.
inline std::vector<std::filesystem::path> plantLeftoverQueues(const std::filesystem::path& support,
                                                              std::string_view bundle) {
  const std::vector<std::filesystem::path> files{
      support / bundle / "ReliabilityQueue" / "reliability-queue.v1.json",
      support / bundle / "DictationTraceQueue" / "dictation-trace-queue.v1.json"};
  for (const auto& file : files) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "{}";
  }
  return files;
}

}  // namespace VelunorApp::testing
