#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velunor::service::log {

// Refusals of a flood counted by whom they came from, to be told on the
// log at most once a period: the first is told at once, and then one line
// for each of them that came meanwhile, so that a flood costs the log a
// few lines and never pushes the service's own out. From any thread.
class RefusalTally {
 public:
  static constexpr std::int64_t kPeriodMs = 60 * 1000;

  // Counts one refusal of `who` at `now_ms` (any clock's milliseconds);
  // what to tell now: each one refused since the last time told, with its
  // count.
  std::vector<std::pair<std::string, std::size_t>> count(const std::string& who, std::int64_t now_ms);

 private:
  std::mutex mutex_;
  std::map<std::string, std::size_t> counts_;
  std::optional<std::int64_t> told_;
};

}  // namespace velunor::service::log
