#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velunor/features/ports/formatter.hpp"

namespace velunor::features::testing {

// A formatter of plain texts: integers in plain decimal, texts ordered by a
// case-insensitive comparison that reads runs of digits as numbers (stable,
// so texts it ranks alike keep their order). On request it answers `order`
// with a fixed list instead, to stand for a shell that answers wrongly.
// Records the collation of every order asked. Safe to call from any thread.
class PlainFormatter final : public ports::Formatter {
 public:
  std::string debug_form() const override { return "PlainFormatter"; }

  std::string integer(std::int64_t value) override { return std::to_string(value); }
  std::string date(std::int64_t epoch_milliseconds, ports::DateStyle) override {
    return std::to_string(epoch_milliseconds);
  }
  std::int32_t year(std::int64_t) override { return 2026; }
  std::string elapsed(std::uint64_t seconds) override { return std::to_string(seconds) + "s"; }
  std::vector<std::uint32_t> order(const std::vector<std::string>& texts, ports::Collation collation) override;

  // Every later `order` answers exactly `positions`.
  void answer_order_with(std::vector<std::uint32_t> positions);
  std::vector<ports::Collation> collations() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<std::uint32_t>> fixed_;
  std::vector<ports::Collation> collations_;
};

// Whether `a` comes before `b` case-insensitively, with digit runs compared
// by their value ("a2" before "a10").
bool before_numerically(const std::string& a, const std::string& b);

}  // namespace velunor::features::testing
