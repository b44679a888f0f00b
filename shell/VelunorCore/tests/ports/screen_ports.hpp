#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/screen_ports_converters.hpp"
#include "VelunorCore/generated/screen_ports_objects.hpp"

namespace VelunorCore::testing {

// The shell's formatter: decimal integers, dates and elapsed times as their
// plain numbers, texts ordered without case (stable). Records the thread of
// every call.
class PlainShellFormatter final : public Formatter {
 public:
  std::string integer(std::int64_t value) override;
  std::string date(std::int64_t epochMs, const DateStyle& style) override;
  std::int32_t year(std::int64_t epochMs) override;
  std::string elapsed(std::uint64_t seconds) override;
  std::vector<std::uint32_t> order(const std::vector<std::string>& texts, const Collation& collation) override;

  std::vector<std::thread::id> callers() const;

 private:
  void called();

  mutable std::mutex mutex_;
  std::vector<std::thread::id> callers_;
};

// A shell that goes nowhere and opens nothing.
class StayingNavigator final : public Navigator {
 public:
  void navigate(const ShellDestination&) override {}
};
class ClosedLinks final : public LinkOpener {
 public:
  void openLink(const std::string&) override {}
};

}  // namespace VelunorCore::testing
