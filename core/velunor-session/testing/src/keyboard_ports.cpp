#include "velunor/session/testing/keyboard_ports.hpp"

#include <variant>

namespace velunor::session::testing {

using Event = keyboard::KeyboardDictationEvent;

void RecordingKeyboardObserver::event(Event event) {
  {
    std::lock_guard lock(mutex_);
    told_.push_back(Told{std::move(event), std::this_thread::get_id()});
  }
  changed_.notify_all();
}

bool RecordingKeyboardObserver::wait_for(std::size_t count) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, safety_limit, [&] { return told_.size() >= count; });
}

std::vector<RecordingKeyboardObserver::Told> RecordingKeyboardObserver::told() const {
  std::lock_guard lock(mutex_);
  return told_;
}

std::vector<Event> RecordingKeyboardObserver::events() const {
  std::vector<Event> events;
  for (auto& told : told()) events.push_back(std::move(told.event));
  return events;
}

ScriptedFootprint::ScriptedFootprint(std::vector<std::optional<std::uint32_t>> readings)
    : readings_(readings.begin(), readings.end()) {}

std::optional<std::uint32_t> ScriptedFootprint::current_mb() {
  std::lock_guard lock(mutex_);
  ++reads_;
  if (readings_.empty()) return std::nullopt;
  auto reading = readings_.front();
  readings_.pop_front();
  return reading;
}

std::size_t ScriptedFootprint::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

std::string shown(const Event& event) {
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, Event::started>) {
          return "started";
        } else if constexpr (std::is_same_v<T, Event::writing>) {
          return "writing";
        } else if constexpr (std::is_same_v<T, Event::text>) {
          return "text:" + value.text_value;
        } else if constexpr (std::is_same_v<T, Event::failed>) {
          switch (value.failure) {
            case keyboard::KeyboardFailure::offline:
              return "failed:offline";
            case keyboard::KeyboardFailure::busy:
              return "failed:busy";
            case keyboard::KeyboardFailure::notHeard:
              return "failed:notHeard";
            case keyboard::KeyboardFailure::server:
              return "failed:server";
            case keyboard::KeyboardFailure::timedOut:
              return "failed:timedOut";
          }
          return "failed:?";
        } else {
          if (const auto* off = std::get_if<keyboard::KeyboardRefusal::remoteOff>(&value.refusal.value)) {
            return "refused:remoteOff:" + std::to_string(off->retry_after_s);
          }
          return "refused:noKey";
        }
      },
      event.value);
}

std::vector<std::string> shown(const std::vector<Event>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) out.push_back(shown(event));
  return out;
}

}  // namespace velunor::session::testing
