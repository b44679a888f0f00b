#pragma once

// A phone keyboard extension's side of its dictation client, as the tests
// stand in for it: an observer that records every event with its thread, a
// key signer over a real P-256 key that can fail or hold its answer, and a
// footprint and diagnostics source switched during a test. Every one is
// called on core threads and answers there.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorCore/generated/keyboard_ports_objects.hpp"
#include "ports/lent_ports.hpp"
#include "ports/p256_key_signer.hpp"

namespace VelunorCore::testing {

class RecordingKeyboardObserver final : public KeyboardDictationObserver {
 public:
  struct Told {
    KeyboardDictationEvent event;
    std::thread::id thread;
  };

  void event(const KeyboardDictationEvent& event) override;

  std::vector<Told> told() const;
  // Whether an event that `matches` was told.
  bool heard(const std::function<bool(const KeyboardDictationEvent&)>& matches) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Told> told_;
};

// Whether the event is of the case `Case`.
template <typename Case>
std::function<bool(const KeyboardDictationEvent&)> eventIs() {
  return [](const KeyboardDictationEvent& event) { return std::holds_alternative<Case>(event.value); };
}

class StandInKeyboardKey final : public KeyboardKeySigner {
 public:
  std::expected<std::vector<std::uint8_t>, BoundaryError<KeyboardKeyFailure>> publicKey() override;
  std::expected<std::vector<std::uint8_t>, BoundaryError<KeyboardKeyFailure>> sign(
      const std::vector<std::uint8_t>& message) override;

  // Every later call fails with `failure`, until `answer()`.
  void fail(KeyboardKeyFailure failure);
  void answer();
  // Signatures wait, once entered, until `release()`.
  void holdSignatures();
  void release();
  // How many signatures wait now.
  std::size_t waiting() const;
  // The threads the signatures ran on, in order.
  std::vector<std::thread::id> signingThreads() const;

 private:
  std::optional<KeyboardKeyFailure> planned() const;

  P256KeyboardKey key_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::optional<KeyboardKeyFailure> failure_;
  bool holding_ = false;
  std::size_t waiting_ = 0;
  std::vector<std::thread::id> signing_;
};

class SwitchableFootprint final : public KeyboardFootprintSource {
 public:
  std::optional<std::uint32_t> currentMb() override;
  void set(std::optional<std::uint32_t> megabytes);

 private:
  mutable std::mutex mutex_;
  std::optional<std::uint32_t> megabytes_ = 40;
};

class SwitchableDiagnostics final : public KeyboardDiagnosticsSource {
 public:
  bool enabled() override { return enabled_.load(); }
  void set(bool enabled) { enabled_.store(enabled); }

 private:
  std::atomic<bool> enabled_{false};
};

// Each object tells the test's waits (`tellChange`) after every call.

// The four together, as a keyboard extension hands them to its client.
struct KeyboardStandIn {
  // A client of the boundary constructor over the four, lent through `lent`:
  // once a test closed it, `lent.stillHeld()` is 0 when the client's runtime
  // let go of them.
  std::expected<std::shared_ptr<KeyboardDictationClient>, BoundaryError<KeyboardStartError>> client(
      const std::string& origin, const BuildFacts& build) const;

  std::shared_ptr<RecordingKeyboardObserver> observer = std::make_shared<RecordingKeyboardObserver>();
  std::shared_ptr<StandInKeyboardKey> key = std::make_shared<StandInKeyboardKey>();
  std::shared_ptr<SwitchableFootprint> footprint = std::make_shared<SwitchableFootprint>();
  std::shared_ptr<SwitchableDiagnostics> diagnostics = std::make_shared<SwitchableDiagnostics>();
  LentPorts lent;
};

}  // namespace VelunorCore::testing
