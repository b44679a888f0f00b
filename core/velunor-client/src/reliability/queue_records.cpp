#include <array>
#include <utility>
#include <variant>

#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/protocol/json/canonical.hpp"

namespace velunor::client::reliability::format {

namespace {

constexpr std::array<std::string_view, 6> kCounterNames = {
    "overflowDropped",  "expiredDropped",     "uploadRejected",
    "corruptDiscarded", "storageUnavailable", "deliveryAbandoned",
};

}  // namespace

std::string_view wire_name(ReliabilityQueueCounter counter) noexcept {
  return kCounterNames[static_cast<std::size_t>(counter)];
}

std::ostream& operator<<(std::ostream& out, ReliabilityQueueCounter counter) { return out << wire_name(counter); }

std::optional<ReliabilityQueueCounters> ReliabilityQueueCounters::from_values(
    std::span<const std::int64_t> values) noexcept {
  if (values.size() != kCounterNames.size()) return std::nullopt;
  for (const std::int64_t value : values) {
    if (value < 0 || static_cast<std::uint64_t>(value) > kReliabilityCounterLimit) return std::nullopt;
  }
  const auto at = [&values](std::size_t i) { return static_cast<std::uint64_t>(values[i]); };
  return ReliabilityQueueCounters{at(0), at(1), at(2), at(3), at(4), at(5)};
}

bool ReliabilityQueueCounters::is_zero() const noexcept { return *this == ReliabilityQueueCounters{}; }

std::uint64_t ReliabilityQueueCounters::value(ReliabilityQueueCounter counter) const noexcept {
  switch (counter) {
    case ReliabilityQueueCounter::OverflowDropped:
      return overflow_dropped;
    case ReliabilityQueueCounter::ExpiredDropped:
      return expired_dropped;
    case ReliabilityQueueCounter::UploadRejected:
      return upload_rejected;
    case ReliabilityQueueCounter::CorruptDiscarded:
      return corrupt_discarded;
    case ReliabilityQueueCounter::StorageUnavailable:
      return storage_unavailable;
    case ReliabilityQueueCounter::DeliveryAbandoned:
      return delivery_abandoned;
  }
  return 0;
}

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueCounters& counters) {
  out << "ReliabilityQueueCounters {";
  for (std::size_t i = 0; i < kCounterNames.size(); ++i) {
    const auto counter = static_cast<ReliabilityQueueCounter>(i);
    out << (i == 0 ? " " : ", ") << kCounterNames[i] << ": " << counters.value(counter);
  }
  return out << " }";
}

ReliabilityQueueEntry ReliabilityQueueEntry::make(bool held, std::uint64_t failures,
                                                  protocol::generated::ReliabilityEvent event) {
  std::string encoded = protocol::json::canonical::serialize(event.canonical_json());
  const auto& recorded_at =
      std::visit([](const auto& record) -> const auto& { return record.recorded_at(); }, event.value());
  auto seconds = ReliabilityQueueFormat::date(recorded_at);
  return ReliabilityQueueEntry{held, failures, std::move(event), std::move(encoded), seconds};
}

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueEntry& entry) {
  return out << "ReliabilityQueueEntry { held: " << (entry.held ? "true" : "false") << ", failures: " << entry.failures
             << ", event: " << entry.event << " }";
}

std::ostream& operator<<(std::ostream& out, ReliabilityQueueRefusal refusal) {
  switch (refusal) {
    case ReliabilityQueueRefusal::TooLarge:
      return out << "TooLarge";
    case ReliabilityQueueRefusal::NotReproducible:
      return out << "NotReproducible";
    case ReliabilityQueueRefusal::Expired:
      return out << "Expired";
    case ReliabilityQueueRefusal::Inconsistent:
      return out << "Inconsistent";
  }
  return out << "ReliabilityQueueRefusal(" << static_cast<int>(refusal) << ")";
}

}  // namespace velunor::client::reliability::format
