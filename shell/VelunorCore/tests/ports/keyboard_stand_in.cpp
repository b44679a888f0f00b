#include "ports/keyboard_stand_in.hpp"

#include <algorithm>
#include <utility>

#include "ports/told_changes.hpp"

// Only the programs that can reach the core's objects define it.
extern "C" void velunor_test_watch_keyboard_client(uint64_t client) __attribute__((weak));

namespace VelunorCore::testing {

void RecordingKeyboardObserver::event(const KeyboardDictationEvent& event) {
  {
    const std::lock_guard lock(mutex_);
    told_.push_back(Told{event, std::this_thread::get_id()});
  }
  tellChange();
}

std::vector<RecordingKeyboardObserver::Told> RecordingKeyboardObserver::told() const {
  const std::lock_guard lock(mutex_);
  return told_;
}

bool RecordingKeyboardObserver::heard(const std::function<bool(const KeyboardDictationEvent&)>& matches) const {
  const std::lock_guard lock(mutex_);
  return std::ranges::any_of(told_, [&](const Told& told) { return matches(told.event); });
}

std::optional<KeyboardKeyFailure> StandInKeyboardKey::planned() const {
  const std::lock_guard lock(mutex_);
  return failure_;
}

std::expected<std::vector<std::uint8_t>, BoundaryError<KeyboardKeyFailure>> StandInKeyboardKey::publicKey() {
  if (const auto failure = planned()) return std::unexpected(*failure);
  return key_.publicKey();
}

std::expected<std::vector<std::uint8_t>, BoundaryError<KeyboardKeyFailure>> StandInKeyboardKey::sign(
    const std::vector<std::uint8_t>& message) {
  std::optional<KeyboardKeyFailure> failure;
  {
    std::unique_lock lock(mutex_);
    signing_.push_back(std::this_thread::get_id());
    if (holding_) {
      ++waiting_;
      lock.unlock();
      tellChange();
      lock.lock();
      released_.wait(lock, [&] { return !holding_; });
      --waiting_;
    }
    failure = failure_;
  }
  tellChange();
  if (failure) return std::unexpected(*failure);
  return key_.sign(message);
}

void StandInKeyboardKey::fail(KeyboardKeyFailure failure) {
  const std::lock_guard lock(mutex_);
  failure_ = failure;
}

void StandInKeyboardKey::answer() {
  const std::lock_guard lock(mutex_);
  failure_.reset();
}

void StandInKeyboardKey::holdSignatures() {
  const std::lock_guard lock(mutex_);
  holding_ = true;
}

void StandInKeyboardKey::release() {
  {
    const std::lock_guard lock(mutex_);
    holding_ = false;
  }
  released_.notify_all();
}

std::size_t StandInKeyboardKey::waiting() const {
  const std::lock_guard lock(mutex_);
  return waiting_;
}

std::vector<std::thread::id> StandInKeyboardKey::signingThreads() const {
  const std::lock_guard lock(mutex_);
  return signing_;
}

std::optional<std::uint32_t> SwitchableFootprint::currentMb() {
  const std::lock_guard lock(mutex_);
  return megabytes_;
}

void SwitchableFootprint::set(std::optional<std::uint32_t> megabytes) {
  const std::lock_guard lock(mutex_);
  megabytes_ = megabytes;
}

std::expected<std::shared_ptr<KeyboardDictationClient>, BoundaryError<KeyboardStartError>> KeyboardStandIn::client(
    const std::string& origin, const BuildFacts& build) const {
  auto made = KeyboardDictationClient::new_(origin, build, lent.lend(key), lent.lend(footprint), lent.lend(diagnostics),
                                            lent.lend(observer));
  // The client's runtime ends in the background after its close; a program
  // that can reach it waits for its threads before it exits.
  if (made && velunor_test_watch_keyboard_client != nullptr) {
    const auto handle = (*made)->boundaryCloneHandle();
    velunor_test_watch_keyboard_client(handle);
    CoreCallStatus freed{};
    velunor_ffi_fn_free_keyboarddictationclient(handle, &freed);
  }
  return made;
}

}  // namespace VelunorCore::testing
