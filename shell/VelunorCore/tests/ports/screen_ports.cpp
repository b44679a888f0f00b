#include "ports/screen_ports.hpp"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace VelunorCore::testing {

namespace {

std::string folded(const std::string& text) {
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

void PlainShellFormatter::called() {
  const std::lock_guard lock(mutex_);
  callers_.push_back(std::this_thread::get_id());
}

std::string PlainShellFormatter::integer(std::int64_t value) {
  called();
  return std::to_string(value);
}

std::string PlainShellFormatter::date(std::int64_t epochMs, const DateStyle&) {
  called();
  return std::to_string(epochMs);
}

std::int32_t PlainShellFormatter::year(std::int64_t epochMs) {
  called();
  // Whole years of 365.2425 days since 1970 are close enough for examples.
  return static_cast<std::int32_t>(1970 + epochMs / 31556952000LL);
}

std::string PlainShellFormatter::elapsed(std::uint64_t seconds) {
  called();
  return std::to_string(seconds);
}

std::vector<std::uint32_t> PlainShellFormatter::order(const std::vector<std::string>& texts, const Collation&) {
  called();
  std::vector<std::uint32_t> positions(texts.size());
  std::iota(positions.begin(), positions.end(), 0U);
  std::stable_sort(positions.begin(), positions.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return folded(texts[a]) < folded(texts[b]); });
  return positions;
}

std::vector<std::thread::id> PlainShellFormatter::callers() const {
  const std::lock_guard lock(mutex_);
  return callers_;
}

}  // namespace VelunorCore::testing
