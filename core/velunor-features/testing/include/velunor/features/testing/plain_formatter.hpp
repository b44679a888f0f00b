#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velunor/features/ports/formatter.hpp"

namespace velunor::features::testing {

// A small real formatter for display records: decimal numbers, elapsed time
// as a plain count of seconds ("600"), dates as year-month-day in UTC, and an
// order that compares letters without case and runs of digits by their value
// (either collation), keeping equal texts in the order given.
class PlainFormatter final : public ports::Formatter {
 public:
  std::string debug_form() const override { return "PlainFormatter"; }

  std::string integer(std::int64_t value) override;
  std::string date(std::int64_t epoch_milliseconds, ports::DateStyle style) override;
  std::int32_t year(std::int64_t epoch_milliseconds) override;
  std::string elapsed(std::uint64_t seconds) override;
  std::vector<std::uint32_t> order(const std::vector<std::string>& texts, ports::Collation collation) override;
};

}  // namespace velunor::features::testing
