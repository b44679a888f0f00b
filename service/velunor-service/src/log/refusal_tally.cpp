#include "velunor/service/log/refusal_tally.hpp"

namespace velunor::service::log {

std::vector<std::pair<std::string, std::size_t>> RefusalTally::count(const std::string& who, std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  ++counts_[who];
  if (told_ && now_ms - *told_ < kPeriodMs) return {};
  told_ = now_ms;
  std::vector<std::pair<std::string, std::size_t>> out(counts_.begin(), counts_.end());
  counts_.clear();
  return out;
}

}  // namespace velunor::service::log
