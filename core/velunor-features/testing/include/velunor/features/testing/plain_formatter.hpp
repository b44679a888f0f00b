#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velunor/features/ports/formatter.hpp"

namespace velunor::features::testing {

// A small real formatter for display records: decimal numbers, elapsed time
// as a plain count of seconds ("600"), dates as year-month-day in UTC, and an
// order that compares letters without case and runs of digits by their value
// (either collation), keeping equal texts in the order given. On request it
// answers `order` with a fixed list instead, to stand for a shell that
// answers wrongly. Records the collation of every order asked. Safe to call
// from any thread.
class PlainFormatter final : public ports::Formatter {
 public:
  std::string debug_form() const override { return "PlainFormatter"; }

  std::string integer(std::int64_t value) override;
  std::string date(std::int64_t epoch_milliseconds, ports::DateStyle style) override;
  std::int32_t year(std::int64_t epoch_milliseconds) override;
  std::string elapsed(std::uint64_t seconds) override;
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
