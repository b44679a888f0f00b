#pragma once

// What the reliability queue's tests share: events with chosen identifiers
// and times, a memory store whose erase can be made to fail, and the clocks.

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "support/reliability_samples.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/client/reliability/queue_core.hpp"
#include "velunor/client/reliability/queue_format.hpp"
#include "velunor/client/reliability/store.hpp"

namespace velunor::client::reliability_queue_testing {

using protocol::generated::ReliabilityEvent;
using reliability::format::ReliabilityQueueFormat;

// The recording time of the samples, and a wall clock a minute later.
inline constexpr std::string_view kRecordedAt = "2026-12-15T11:31:14Z";
inline std::int64_t recorded_ms() {
  return *ReliabilityQueueFormat::date(
             *protocol::generated::ReliabilityInstant::make(protocol::runtime::NativeText::from_text(kRecordedAt))) *
         1000;
}

inline std::string uuid_of(std::uint64_t n) {
  char text[37];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012llu", static_cast<unsigned long long>(n));
  return text;
}

inline std::string with_id(std::string text, std::uint64_t n) {
  return reliability_samples::replaced(std::move(text), "0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f", uuid_of(n));
}

// Attempt number n, recorded at `recorded_at`.
inline ReliabilityEvent attempt(std::uint64_t n, std::string_view recorded_at = kRecordedAt) {
  return reliability_samples::event_of(with_id(reliability_samples::attempt(recorded_at), n));
}

inline std::string instant_text(std::int64_t epoch_ms) { return ReliabilityQueueFormat::instant(epoch_ms)->text(); }

// A memory store that counts erases and fails them while told to.
class FlakyStore final : public reliability::store::ReliabilityQueueStore {
 public:
  using Write = reliability::store::ReliabilityQueueWrite;
  using Read = reliability::store::ReliabilityQueueRead;

  reliability::store::ReliabilityQueuePrepared prepare() override { return inner.prepare(); }
  Read load_queue(std::size_t limit) override { return inner.load_queue(limit); }
  Write save_queue(std::optional<std::string_view> bytes) override { return inner.save_queue(bytes); }
  Read load_marker(std::size_t limit) override { return inner.load_marker(limit); }
  Write save_marker(std::optional<std::string_view> bytes) override { return inner.save_marker(bytes); }
  Write erase() override {
    ++erases;
    return failing_erase ? Write::Failed : inner.erase();
  }
  bool has_storage_diagnostic() override { return false; }
  Write save_queue_reporting(std::optional<std::string_view> bytes, bool reporting) override {
    ++saves;
    return inner.save_queue_reporting(bytes, reporting);
  }
  std::optional<protocol::generated::ReliabilityStorageDiagnostic> drain_storage_diagnostic() override {
    return std::nullopt;
  }
  void clear_storage_diagnostic() override {}
  void write_debug(std::ostream& out) const override { out << "FlakyStore"; }

  // The stored queue file, empty when none.
  std::string queue_bytes() {
    auto read = inner.load_queue(SIZE_MAX);
    auto* found = std::get_if<reliability::store::ReliabilityQueueFound>(&read);
    return found == nullptr ? std::string() : found->bytes;
  }

  reliability::store::MemoryReliabilityQueueStore inner;
  std::atomic<bool> failing_erase{false};
  std::atomic<int> erases{0};
  std::atomic<int> saves{0};
};

// The settings of a test queue: jitter picks `fraction` of the way from low
// to high, and health reports get numbered identifiers from 900000.
inline reliability::queue::ReliabilityQueueSettings test_settings(double fraction = 0.0) {
  reliability::queue::ReliabilityQueueSettings settings;
  settings.jitter = [fraction](double low, double high) { return low + (high - low) * fraction; };
  auto next = std::make_shared<std::atomic<std::uint64_t>>(900000);
  settings.event_ids = [next] {
    return std::optional(
        *protocol::generated::ReliabilityUuid::make(protocol::runtime::NativeText::from_text(uuid_of((*next)++))));
  };
  return settings;
}

inline reliability::queue::ReliabilityQueueFacts test_facts() {
  return reliability::queue::ReliabilityQueueFacts::make("1.2.3", 42, protocol::generated::ReliabilityChannel::beta,
                                                         15);
}

}  // namespace velunor::client::reliability_queue_testing
