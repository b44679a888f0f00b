#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelunorCore/generated/screen_ports_objects.hpp"
#include "VelunorPlatform/Locale/user_locale.hpp"

namespace VelunorScreenSupport {

// The locale-dependent fragments of the texts the core builds: grouped
// integers, dates, calendar years, rough elapsed times and the order of
// lists. It reads the user's locale, calendar and time zone at every call,
// so a change of the settings applies to the next text at once. It keeps
// nothing between calls and is called from the core's threads, several at
// once. No method fails.
class FoundationFormatter final : public VelunorCore::Formatter {
 public:
  explicit FoundationFormatter(std::shared_ptr<const VelunorPlatform::UserLocale> locale);

  std::string integer(std::int64_t value) override;
  std::string date(std::int64_t epoch_ms, const VelunorCore::DateStyle& style) override;
  std::int32_t year(std::int64_t epoch_ms) override;
  // Always English, in whole minutes below an hour, whole hours below a
  // day, else whole days, each rounded down.
  std::string elapsed(std::uint64_t seconds) override;
  // The positions of the texts in the locale's alphabetical order, case
  // ignored; texts that compare equal keep their order.
  std::vector<std::uint32_t> order(const std::vector<std::string>& texts,
                                   const VelunorCore::Collation& collation) override;

 private:
  std::shared_ptr<const VelunorPlatform::UserLocale> locale_;
};

}  // namespace VelunorScreenSupport
