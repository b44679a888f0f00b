#include "VelunorPorts/mac_local_preferences.hpp"

#include "VelunorPorts/key_registration.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

using VelunorAgent::BarPosition;
using VelunorAgent::HoldToTalkKey;
using VelunorAgent::MicrophoneInputID;
using VelunorCore::PreferenceFlag;

MacLocalPreferences::MacLocalPreferences(const std::shared_ptr<VelunorCore::KeyValueStore>& store,
                                         VelunorPlatform::MainQueue& queue)
    : queue_(&queue),
      changes_(std::make_shared<MacPreferenceChanges>(queue)),
      schema_(VelunorCore::DevicePreferences::new_(VelunorCore::PreferenceKeys::mac, store,
                                                   std::shared_ptr<VelunorCore::PreferenceChanges>(changes_),
                                                   std::nullopt)) {}

std::vector<HoldToTalkKey> MacLocalPreferences::holdToTalkKeys() const {
  const auto stored = schema_->holdKeys();
  assertMain(*queue_);
  std::vector<HoldToTalkKey> keys;
  for (const auto key : stored) {
    if (const auto known = shellKey(key)) keys.push_back(*known);
  }
  return keys;
}

void MacLocalPreferences::setHoldToTalkKeys(std::vector<HoldToTalkKey> keys) {
  std::vector<VelunorCore::HoldKey> converted;
  for (const auto key : keys) {
    if (const auto known = coreKey(key)) converted.push_back(*known);
  }
  schema_->setHoldKeys(converted);
}

std::optional<HoldToTalkKey> MacLocalPreferences::holdToTalkKey() const {
  const auto keys = holdToTalkKeys();
  if (keys.empty()) return std::nullopt;
  return keys.front();
}

void MacLocalPreferences::setHoldToTalkKey(std::optional<HoldToTalkKey> key) {
  const auto converted = key ? coreKey(*key) : std::nullopt;
  if (converted) {
    schema_->setHoldKey(*converted);
    return;
  }
  auto stored = schema_->holdKeys();
  if (!stored.empty()) stored.erase(stored.begin());
  schema_->setHoldKeys(stored);
}

bool MacLocalPreferences::clipboardFallbackConsent() const { return schema_->flag(PreferenceFlag::clipboardConsent); }
void MacLocalPreferences::setClipboardFallbackConsent(bool on) {
  schema_->setFlag(PreferenceFlag::clipboardConsent, on);
}
bool MacLocalPreferences::preferClipboardInsertion() const { return schema_->flag(PreferenceFlag::preferClipboard); }
void MacLocalPreferences::setPreferClipboardInsertion(bool on) {
  schema_->setFlag(PreferenceFlag::preferClipboard, on);
}
bool MacLocalPreferences::privacySeen() const { return schema_->flag(PreferenceFlag::privacySeen); }
void MacLocalPreferences::setPrivacySeen(bool on) { schema_->setFlag(PreferenceFlag::privacySeen, on); }
bool MacLocalPreferences::setupCompleted() const { return schema_->flag(PreferenceFlag::setupCompleted); }
void MacLocalPreferences::setSetupCompleted(bool on) { schema_->setFlag(PreferenceFlag::setupCompleted, on); }

std::optional<MicrophoneInputID> MacLocalPreferences::microphoneInput() const {
  const auto stored = schema_->microphoneInput();
  if (!stored) return std::nullopt;
  return MicrophoneInputID::checked(*stored);
}

void MacLocalPreferences::setMicrophoneInput(std::optional<MicrophoneInputID> input) {
  schema_->setMicrophoneInput(input ? std::optional(input->rawValue()) : std::nullopt);
}

bool MacLocalPreferences::microphoneFallback() const { return schema_->flag(PreferenceFlag::microphoneFallback); }
void MacLocalPreferences::setMicrophoneFallback(bool on) { schema_->setFlag(PreferenceFlag::microphoneFallback, on); }

BarPosition MacLocalPreferences::barPosition() const {
  return schema_->barEdge() == VelunorCore::BarEdge::top ? BarPosition::top : BarPosition::bottom;
}

void MacLocalPreferences::setBarPosition(BarPosition position) {
  schema_->setBarEdge(position == BarPosition::top ? VelunorCore::BarEdge::top : VelunorCore::BarEdge::bottom);
}

bool MacLocalPreferences::barShowsWords() const { return schema_->flag(PreferenceFlag::barShowsWords); }
void MacLocalPreferences::setBarShowsWords(bool on) { schema_->setFlag(PreferenceFlag::barShowsWords, on); }
bool MacLocalPreferences::barHidesWhenIdle() const { return schema_->flag(PreferenceFlag::barHidesWhenIdle); }
void MacLocalPreferences::setBarHidesWhenIdle(bool on) { schema_->setFlag(PreferenceFlag::barHidesWhenIdle, on); }
bool MacLocalPreferences::dictationSounds() const { return schema_->flag(PreferenceFlag::sounds); }
void MacLocalPreferences::setDictationSounds(bool on) { schema_->setFlag(PreferenceFlag::sounds, on); }
bool MacLocalPreferences::reliabilityDiagnostics() const {
  return schema_->flag(PreferenceFlag::reliabilityDiagnostics);
}
void MacLocalPreferences::setReliabilityDiagnostics(bool on) {
  schema_->setFlag(PreferenceFlag::reliabilityDiagnostics, on);
}

std::shared_ptr<VelunorCore::LocalSettings> MacLocalPreferences::localSettings(std::function<void()> barChanged) {
  changes_->bar = std::move(barChanged);
  return schema_->localSettings();
}

}  // namespace VelunorPorts
