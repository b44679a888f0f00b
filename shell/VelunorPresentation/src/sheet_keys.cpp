#include "VelunorPresentation/sheet_keys.hpp"

#include <array>
#include <string>
#include <type_traits>
#include <utility>

#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorPresentation {

namespace {

using VelunorAgent::KeyModifiers;
using VelunorCore::ChordKey;
using VelunorCore::ChordModifier;
using VelunorCore::KeyEvent;
using VelunorCore::KeyPhase;
using VelunorCore::RecordedKey;
using Outcome = VelunorAgent::KeyRecorder::Outcome;

// The keys with a name of their own, by virtual key code.
constexpr std::array<std::pair<std::uint16_t, ChordKey>, 5> namedKeys{{
    {49, ChordKey::space},
    {36, ChordKey::return_},
    {53, ChordKey::escape},
    {48, ChordKey::tab},
    {51, ChordKey::delete_},
}};

constexpr std::array<std::pair<KeyModifiers, ChordModifier>, 5> modifierOrder{{
    {KeyModifiers::control, ChordModifier::control},
    {KeyModifiers::option, ChordModifier::option},
    {KeyModifiers::shift, ChordModifier::shift},
    {KeyModifiers::command, ChordModifier::command},
    {KeyModifiers::function, ChordModifier::function},
}};

}  // namespace

std::vector<ChordModifier> KeyEventMapping::modifiers(const VelunorAgent::KeyChord& chord) {
  std::vector<ChordModifier> listed;
  for (const auto& [bits, modifier] : modifierOrder) {
    if (chord.modifiers.contains(bits)) listed.push_back(modifier);
  }
  return listed;
}

std::optional<ChordKey> KeyEventMapping::key(const VelunorAgent::KeyChord& chord) {
  if (!chord.keyCode) return std::nullopt;
  for (const auto& [code, key] : namedKeys) {
    if (code == *chord.keyCode) return key;
  }
  return ChordKey::other;
}

std::optional<KeyEvent> KeyEventMapping::hold(std::string_view storedName, KeyPhase phase) {
  const auto key = VelunorCore::holdKeyFromRaw(std::string(storedName));
  if (!key) return std::nullopt;
  return KeyEvent{RecordedKey{RecordedKey::hold{*key}}, phase};
}

std::optional<KeyEvent> KeyEventMapping::event(const Outcome& outcome) {
  return std::visit(
      [](const auto& known) -> std::optional<KeyEvent> {
        using Case = std::decay_t<decltype(known)>;
        if constexpr (std::is_same_v<Case, Outcome::pressed>) {
          return hold(known.key.rawValue(), KeyPhase::down);
        } else if constexpr (std::is_same_v<Case, Outcome::released>) {
          return hold(known.key.rawValue(), KeyPhase::up);
        } else if constexpr (std::is_same_v<Case, Outcome::unsupported>) {
          return KeyEvent{RecordedKey{RecordedKey::other{modifiers(known.chord), key(known.chord)}}, KeyPhase::down};
        } else if constexpr (std::is_same_v<Case, Outcome::escape>) {
          return KeyEvent{RecordedKey{RecordedKey::escape{}}, KeyPhase::down};
        } else {
          return KeyEvent{RecordedKey{RecordedKey::return_{}}, KeyPhase::down};
        }
      },
      outcome.value);
}

SheetKeys::SheetKeys(VelunorPlatform::MainQueue& main, std::shared_ptr<VelunorAgent::KeyMonitor> monitor)
    : main_(&main), monitor_(std::move(monitor)) {}

void SheetKeys::listen(const std::shared_ptr<VelunorCore::KeyRecordingSink>& sink) {
  main_->post([weak = weak_from_this(), sink] {
    if (const auto keys = weak.lock()) keys->startListening(sink);
  });
}

void SheetKeys::finished(const std::optional<VelunorCore::HoldKey>&) {
  main_->post([weak = weak_from_this()] {
    if (const auto keys = weak.lock()) keys->stopListening();
  });
}

void SheetKeys::startListening(const std::shared_ptr<VelunorCore::KeyRecordingSink>& sink) {
  if (!main_->isMain()) VelunorShellSupport::stopProcess("the key listener started off the main thread");
  if (!sink || !sink->isActive()) return;
  listening_ = true;
  auto mapping =
      std::make_shared<KeyEventMapping>(KeyEventMapping{VelunorAgent::KeyRecorder(monitor_->currentModifiers())});
  // The core drops what reaches a sink gone inactive: the handler does not
  // ask again. Every key is kept from the window, mapped or not.
  monitor_->start([mapping, sink](const VelunorAgent::KeyEventSnapshot& snapshot) {
    if (const auto outcome = mapping->recorder.handle(snapshot)) {
      if (const auto event = KeyEventMapping::event(*outcome)) sink->key(*event);
    }
    return true;
  });
}

void SheetKeys::stopListening() {
  if (!main_->isMain()) VelunorShellSupport::stopProcess("the key listener stopped off the main thread");
  if (!listening_) return;
  listening_ = false;
  monitor_->stop();
}

StepKeys::StepKeys(VelunorPlatform::MainQueue& main, std::shared_ptr<VelunorAgent::KeyMonitor> monitor)
    : main_(&main), monitor_(std::move(monitor)) {}

VelunorAgent::HoldToTalkMatcher StepKeys::matcherFor(VelunorAgent::HoldToTalkKey key) {
  return VelunorAgent::HoldToTalkMatcher(key, VelunorAgent::KeyModifiers{});
}

template <typename Work>
void StepKeys::later(const char* what, Work work) {
  main_->post([weak = weak_from_this(), what, work = std::move(work)]() mutable {
    const auto keys = weak.lock();
    if (!keys) return;
    if (!keys->main_->isMain())
      VelunorShellSupport::stopProcess(std::string("the setup key step ran ") + what + " off the main thread");
    work(*keys);
  });
}

void StepKeys::start(const std::shared_ptr<VelunorCore::HeldKeyReport>& listener) {
  later("start", [listener](StepKeys& keys) {
    keys.report_ = listener;
    // A start while the monitor runs, for the settings sheet or for an
    // earlier start, leaves its handler in place.
    keys.monitor_->start([weak = keys.weak_from_this()](const VelunorAgent::KeyEventSnapshot& snapshot) {
      const auto kept = weak.lock();
      return kept && kept->handle(snapshot);
    });
  });
}

void StepKeys::select(const VelunorCore::HoldKey& key) {
  later("select", [key](StepKeys& keys) {
    const auto shell = VelunorAgent::HoldToTalkKey::fromRawValue(VelunorCore::holdKeyRaw(key));
    keys.selected_ = shell.value_or(VelunorAgent::HoldToTalkKey::fn);
    keys.matcher_ = matcherFor(keys.selected_);
  });
}

void StepKeys::stop() {
  later("stop", [](StepKeys& keys) {
    if (!keys.report_) return;
    keys.report_.reset();
    keys.sink_.reset();
    keys.monitor_->stop();
  });
}

void StepKeys::listen(const std::shared_ptr<VelunorCore::KeyRecordingSink>& sink) {
  later("listen", [sink](StepKeys& keys) {
    if (!sink || !sink->isActive()) return;
    keys.mapping_.recorder = VelunorAgent::KeyRecorder(keys.monitor_->currentModifiers());
    keys.sink_ = sink;
  });
}

void StepKeys::finished() {
  later("finished", [](StepKeys& keys) { keys.sink_.reset(); });
}

bool StepKeys::handle(const VelunorAgent::KeyEventSnapshot& snapshot) {
  if (sink_) {
    // The core drops what reaches a sink gone inactive: it is not asked
    // again. Every key is kept from the window, mapped or not, and the
    // preview keeps the phase it had.
    if (const auto outcome = mapping_.recorder.handle(snapshot)) {
      if (const auto event = KeyEventMapping::event(*outcome)) sink_->key(*event);
    }
    return true;
  }
  const auto outcome = matcher_.handle(snapshot);
  if (outcome.transition && report_) {
    using Transition = VelunorAgent::HoldToTalkMatcher::Transition;
    report_->held(*outcome.transition == Transition::pressed);
  }
  return outcome.swallow;
}

}  // namespace VelunorPresentation
