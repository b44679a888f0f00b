#include "VelunorPorts/desktop_local_preferences.hpp"

#include "VelunorPorts/key_registration.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorAgent::BarPosition;
using VelunorAgent::HoldToTalkKey;
using VelunorAgent::MicrophoneInputID;
using VelunorCore::PreferenceFlag;

DesktopLocalPreferences::DesktopLocalPreferences(const std::shared_ptr<VelunorCore::KeyValueStore>& store,
                                                 VelunorPlatform::MainQueue& queue)
    : queue_(&queue),
      changes_(std::make_shared<DesktopPreferenceChanges>(queue)),
      schema_(VelunorCore::DevicePreferences::new_(VelunorCore::PreferenceKeys::mac, store,
                                                   std::shared_ptr<VelunorCore::PreferenceChanges>(changes_),
                                                   std::nullopt)) {}

std::vector<HoldToTalkKey> DesktopLocalPreferences::holdToTalkKeys() const {
  const auto stored = schema_->holdKeys();
  assertMain(*queue_);
  std::vector<HoldToTalkKey> keys;
  for (const auto key : stored) {
    if (const auto known = shellKey(key)) keys.push_back(*known);
  }
  return keys;
}

void DesktopLocalPreferences::setHoldToTalkKeys(std::vector<HoldToTalkKey> keys) {
  std::vector<VelunorCore::HoldKey> converted;
  for (const auto key : keys) {
    if (const auto known = coreKey(key)) converted.push_back(*known);
  }
  schema_->setHoldKeys(converted);
}

std::optional<HoldToTalkKey> DesktopLocalPreferences::holdToTalkKey() const {
  const auto keys = holdToTalkKeys();
  if (keys.empty()) return std::nullopt;
  return keys.front();
}

void DesktopLocalPreferences::setHoldToTalkKey(std::optional<HoldToTalkKey> key) {
  const auto converted = key ? coreKey(*key) : std::nullopt;
  if (converted) {
    schema_->setHoldKey(*converted);
    return;
  }
  auto stored = schema_->holdKeys();
  if (!stored.empty()) stored.erase(stored.begin());
  schema_->setHoldKeys(stored);
}

bool DesktopLocalPreferences::clipboardFallbackConsent() const {
  return schema_->flag(PreferenceFlag::clipboardConsent);
}
void DesktopLocalPreferences::setClipboardFallbackConsent(bool on) {
  schema_->setFlag(PreferenceFlag::clipboardConsent, on);
}
bool DesktopLocalPreferences::preferClipboardInsertion() const {
  return schema_->flag(PreferenceFlag::preferClipboard);
}
void DesktopLocalPreferences::setPreferClipboardInsertion(bool on) {
  schema_->setFlag(PreferenceFlag::preferClipboard, on);
}
bool DesktopLocalPreferences::privacySeen() const { return schema_->flag(PreferenceFlag::privacySeen); }
void DesktopLocalPreferences::setPrivacySeen(bool on) { schema_->setFlag(PreferenceFlag::privacySeen, on); }
bool DesktopLocalPreferences::setupCompleted() const { return schema_->flag(PreferenceFlag::setupCompleted); }
void DesktopLocalPreferences::setSetupCompleted(bool on) { schema_->setFlag(PreferenceFlag::setupCompleted, on); }

std::optional<MicrophoneInputID> DesktopLocalPreferences::microphoneInput() const {
  const auto stored = schema_->microphoneInput();
  if (!stored) return std::nullopt;
  return MicrophoneInputID::checked(*stored);
}

void DesktopLocalPreferences::setMicrophoneInput(std::optional<MicrophoneInputID> input) {
  schema_->setMicrophoneInput(input ? std::optional(input->rawValue()) : std::nullopt);
}

bool DesktopLocalPreferences::microphoneFallback() const { return schema_->flag(PreferenceFlag::microphoneFallback); }
void DesktopLocalPreferences::setMicrophoneFallback(bool on) {
  schema_->setFlag(PreferenceFlag::microphoneFallback, on);
}

BarPosition DesktopLocalPreferences::barPosition() const {
  return schema_->barEdge() == VelunorCore::BarEdge::top ? BarPosition::top : BarPosition::bottom;
}

void DesktopLocalPreferences::setBarPosition(BarPosition position) {
  schema_->setBarEdge(position == BarPosition::top ? VelunorCore::BarEdge::top : VelunorCore::BarEdge::bottom);
}

bool DesktopLocalPreferences::barShowsWords() const { return schema_->flag(PreferenceFlag::barShowsWords); }
void DesktopLocalPreferences::setBarShowsWords(bool on) { schema_->setFlag(PreferenceFlag::barShowsWords, on); }
bool DesktopLocalPreferences::barHidesWhenIdle() const { return schema_->flag(PreferenceFlag::barHidesWhenIdle); }
void DesktopLocalPreferences::setBarHidesWhenIdle(bool on) { schema_->setFlag(PreferenceFlag::barHidesWhenIdle, on); }
bool DesktopLocalPreferences::dictationSounds() const { return schema_->flag(PreferenceFlag::sounds); }
void DesktopLocalPreferences::setDictationSounds(bool on) { schema_->setFlag(PreferenceFlag::sounds, on); }
bool DesktopLocalPreferences::reliabilityDiagnostics() const {
  return schema_->flag(PreferenceFlag::reliabilityDiagnostics);
}
void DesktopLocalPreferences::setReliabilityDiagnostics(bool on) {
  schema_->setFlag(PreferenceFlag::reliabilityDiagnostics, on);
}

std::shared_ptr<VelunorCore::LocalSettings> DesktopLocalPreferences::localSettings(std::function<void()> barChanged) {
  changes_->bar = std::move(barChanged);
  return schema_->localSettings();
}

}  // namespace VelunorPorts
