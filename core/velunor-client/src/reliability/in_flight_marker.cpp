#include "velunor/client/reliability/in_flight_marker.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <vector>

#include "velunor/client/reliability/literal_case.hpp"

namespace velunor::client::reliability::in_flight {

namespace {

using protocol::generated::ReliabilityChannel;
using protocol::generated::ReliabilityInstant;
using protocol::generated::ReliabilityStage;
using protocol::generated::ReliabilitySurface;
using protocol::generated::ReliabilityUuid;
using protocol::generated::ReliabilityVersion;
using protocol::runtime::NativeText;

constexpr std::string_view kTag = "r1";
constexpr std::string_view kNoSession = "-";
constexpr std::size_t kFieldCount = 10;

std::vector<std::string_view> split_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string ReliabilityInFlightMarker::encoded() const {
  std::string out{kTag};
  const auto field = [&out](std::string_view text) {
    out += ';';
    out += text;
  };
  field(event_id.text());
  field(surface.literal());
  field(stage_reached.literal());
  field(session_id ? session_id->text() : std::string{kNoSession});
  field(started_at.text());
  field(client_version.text());
  field(std::to_string(client_build));
  field(channel.literal());
  field(std::to_string(os_major));
  return out;
}

std::optional<ReliabilityInFlightMarker> ReliabilityInFlightMarker::from_encoded(std::string_view text) {
  const std::vector<std::string_view> fields = split_fields(text);
  if (fields.size() != kFieldCount || fields[0] != kTag) return std::nullopt;
  std::optional<ReliabilityUuid> session;
  if (fields[4] != kNoSession) {
    session = uuid(fields[4]);
    if (!session) return std::nullopt;
  }
  auto event_id = uuid(fields[1]);
  auto surface = literal_case<ReliabilitySurface>(fields[2]);
  auto stage = literal_case<ReliabilityStage>(fields[3]);
  if (!event_id || !surface || !stage) return std::nullopt;
  auto started_at = ReliabilityInstant::make(NativeText::from_text(fields[5]));
  auto version = ReliabilityVersion::make(NativeText::from_text(fields[6]));
  if (!started_at || !version) return std::nullopt;
  auto build = canonical_integer(fields[7], 1, std::numeric_limits<std::int32_t>::max());
  auto channel = literal_case<ReliabilityChannel>(fields[8]);
  auto os_major = canonical_integer(fields[9], 14, 99);
  if (!build || !channel || !os_major) return std::nullopt;
  return ReliabilityInFlightMarker{*std::move(event_id), *surface, *stage,   std::move(session), *std::move(started_at),
                                   *std::move(version),  *build,   *channel, *os_major};
}

std::string ReliabilityInFlightMarker::debug() const {
  return "ReliabilityInFlightMarker { event_id: " + event_id.debug() + ", surface: " + surface.debug() +
         ", stage_reached: " + stage_reached.debug() +
         ", session_id: " + (session_id ? "Some(" + session_id->debug() + ")" : std::string{"None"}) +
         ", started_at: " + started_at.debug() + ", client_version: " + client_version.debug() +
         ", client_build: " + std::to_string(client_build) + ", channel: " + channel.debug() +
         ", os_major: " + std::to_string(os_major) + " }";
}

std::optional<std::int64_t> canonical_integer(std::string_view text, std::int64_t min, std::int64_t max) noexcept {
  if (text.empty() || text == "+" || text == "-") return std::nullopt;
  std::size_t at = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '+' || negative) at = 1;
  // Accumulate towards the negative side, which holds one value more.
  std::int64_t value = 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == lowest) return std::nullopt;
    value = -value;
  }
  if (value < min || value > max) return std::nullopt;
  if (std::to_string(value) != text) return std::nullopt;
  return value;
}

std::optional<ReliabilityUuid> uuid(std::string_view text) {
  auto value = ReliabilityUuid::make(NativeText::from_text(text));
  if (!value) return std::nullopt;
  return *std::move(value);
}

}  // namespace velunor::client::reliability::in_flight
