#include "velunor/client/reliability/queue_format.hpp"

#include <array>
#include <chrono>
#include <cstddef>

#include "velunor/client/ports/identifier_source.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::client::reliability::format {

namespace {

using protocol::generated::ReliabilityInstant;
using protocol::generated::ReliabilityUuid;
using protocol::runtime::NativeText;

// Never changes: every stored queue file and marker depends on it. 32 ASCII
// characters and the terminating NUL byte are hashed.
constexpr std::array<char, 33> kPartitionLabel = {"velunor.reliability.partition.v1"};
static_assert(std::string_view(kPartitionLabel.data()).size() == 32);

constexpr std::size_t kPartitionDigits = 64;
constexpr std::size_t kMarkerLineLimit = 512;
constexpr std::string_view kMarkerLineTag = "p1";

// The first second of year 0 and of year 10000, in epoch seconds.
constexpr std::int64_t kFirstSecond = -62167219200;
constexpr std::int64_t kPastLastSecond = 253402300800;

std::int64_t floor_div(std::int64_t value, std::int64_t by) noexcept {
  const std::int64_t quotient = value / by;
  return (value % by != 0 && value < 0) ? quotient - 1 : quotient;
}

void append_two(std::string& out, unsigned value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

std::optional<unsigned> digits_at(std::string_view text, std::size_t at, std::size_t count) noexcept {
  unsigned value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

}  // namespace

bool is_partition(std::string_view text) noexcept {
  if (text.size() != kPartitionDigits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string ReliabilityQueueFormat::partition(std::string_view device) {
  std::string input(kPartitionLabel.data(), kPartitionLabel.size());
  input += device;
  return protocol::text::sha256_hex(input);
}

std::optional<ReliabilityInstant> ReliabilityQueueFormat::instant(std::int64_t epoch_ms) {
  const std::int64_t seconds = floor_div(epoch_ms, 1000);
  if (seconds < kFirstSecond || seconds >= kPastLastSecond) return std::nullopt;
  const std::int64_t days = floor_div(seconds, 86400);
  const std::int64_t of_day = seconds - days * 86400;
  const std::chrono::year_month_day civil{std::chrono::sys_days{std::chrono::days{days}}};
  const int year = static_cast<int>(civil.year());
  std::string text;
  text.reserve(20);
  append_two(text, static_cast<unsigned>(year / 100));
  append_two(text, static_cast<unsigned>(year % 100));
  text += '-';
  append_two(text, static_cast<unsigned>(civil.month()));
  text += '-';
  append_two(text, static_cast<unsigned>(civil.day()));
  text += 'T';
  append_two(text, static_cast<unsigned>(of_day / 3600));
  text += ':';
  append_two(text, static_cast<unsigned>(of_day / 60 % 60));
  text += ':';
  append_two(text, static_cast<unsigned>(of_day % 60));
  text += 'Z';
  auto checked = ReliabilityInstant::make(NativeText::from_text(text));
  if (!checked) return std::nullopt;
  return *std::move(checked);
}

std::optional<std::int64_t> ReliabilityQueueFormat::date(const ReliabilityInstant& instant) noexcept {
  const std::string text = instant.text();
  if (text.size() != 20) return std::nullopt;
  const auto year = digits_at(text, 0, 4);
  const auto month = digits_at(text, 5, 2);
  const auto day = digits_at(text, 8, 2);
  const auto hour = digits_at(text, 11, 2);
  const auto minute = digits_at(text, 14, 2);
  const auto second = digits_at(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const std::chrono::year_month_day civil{std::chrono::year{static_cast<int>(*year)}, std::chrono::month{*month},
                                          std::chrono::day{*day}};
  if (!civil.ok()) return std::nullopt;
  const std::int64_t days = std::chrono::sys_days{civil}.time_since_epoch().count();
  return days * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::optional<ReliabilityUuid> ReliabilityQueueFormat::new_event_id() {
  const auto text = ports::SystemIdentifierSource{}.random_uuid();
  if (!text) return std::nullopt;
  return in_flight::uuid(*text);
}

std::string ReliabilityQueueFormat::marker_line(const in_flight::ReliabilityInFlightMarker& marker,
                                                std::string_view partition) {
  std::string line{kMarkerLineTag};
  line += ';';
  line += partition;
  line += ';';
  line += marker.encoded();
  return line;
}

std::optional<ReliabilityMarkerLine> ReliabilityQueueFormat::marker(std::string_view bytes) {
  if (bytes.size() > kMarkerLineLimit || !protocol::text::is_well_formed_utf8(bytes)) return std::nullopt;
  const std::size_t tag_end = kMarkerLineTag.size();
  if (bytes.find(';') != tag_end || bytes.substr(0, tag_end) != kMarkerLineTag) return std::nullopt;
  const std::size_t partition_end = tag_end + 1 + kPartitionDigits;
  if (bytes.find(';', tag_end + 1) != partition_end) return std::nullopt;
  const std::string_view partition = bytes.substr(tag_end + 1, kPartitionDigits);
  if (!is_partition(partition)) return std::nullopt;
  auto marker = in_flight::ReliabilityInFlightMarker::from_encoded(bytes.substr(partition_end + 1));
  if (!marker) return std::nullopt;
  return ReliabilityMarkerLine{std::string{partition}, *std::move(marker)};
}

}  // namespace velunor::client::reliability::format
