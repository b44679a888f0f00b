#include "screen_ports/screen_ports.hpp"

#include <chrono>
#include <numeric>

#include "ports/session_ports.hpp"

namespace VelunorCore::testing {

std::expected<void, BoundaryError<PortFailure>> RevisionRecorder::changed(std::uint64_t revision) {
  {
    std::lock_guard lock(mutex_);
    revisions_.push_back(revision);
  }
  told_.notify_all();
  return {};
}

std::vector<std::uint64_t> RevisionRecorder::revisions() const {
  std::lock_guard lock(mutex_);
  return revisions_;
}

std::uint64_t RevisionRecorder::latest() const {
  std::lock_guard lock(mutex_);
  return revisions_.empty() ? 0 : revisions_.back();
}

bool RevisionRecorder::waitFor(std::uint64_t revision) const {
  std::unique_lock lock(mutex_);
  return told_.wait_for(lock, std::chrono::seconds(30),
                        [&] { return !revisions_.empty() && revisions_.back() >= revision; });
}

std::vector<std::uint32_t> PlainFormatter::order(const std::vector<std::string>& texts, const Collation&) {
  std::vector<std::uint32_t> kept(texts.size());
  std::iota(kept.begin(), kept.end(), 0U);
  return kept;
}

void RecordingNavigator::navigate(const ShellDestination& destination) {
  log_->add("navigate " + std::to_string(static_cast<int>(destination)));
}

BarLocalValues StoredBarChoices::read() {
  BarLocalValues values{};
  values.replacement = ReplacementShortcut{ReplacementShortcut::unavailable{}};
  values.sounds = true;
  values.edge = BarEdge::bottom;
  return values;
}

void RecordingSounds::play(const BarSound& sound) { log_->add("sound " + std::to_string(static_cast<int>(sound))); }

void RecordingLevels::level(float value) {
  std::lock_guard lock(mutex_);
  levels_.push_back(value);
}

std::vector<float> RecordingLevels::levels() const {
  std::lock_guard lock(mutex_);
  return levels_;
}

bool OpeningPanes::openPane(const PlatformSettingsPane& pane) {
  log_->add("pane " + std::to_string(static_cast<int>(pane)));
  return true;
}

LocalSettingsValues MemoryLocalSettings::read() {
  std::lock_guard lock(mutex_);
  LocalSettingsValues values{};
  values.holdKeys = keys_;
  values.barPosition = BarEdge::bottom;
  return values;
}

void MemoryLocalSettings::write(const LocalSettingChange& change) {
  std::lock_guard lock(mutex_);
  if (const auto* keys = std::get_if<LocalSettingChange::holdKeys>(&change.value)) keys_ = keys->keys;
}

RegistrationReading SignedOutRegistration::reading() {
  return RegistrationReading{KeyRegistration{KeyRegistration::signedOut{}}, {},
                             ReplacementShortcut{ReplacementShortcut::unavailable{}}};
}

SetupLocalValues MemorySetupLocal::read() { return SetupLocalValues{}; }

void RecordingSignals::signal(const SetupSignal& signal) {
  log_->add("signal " + std::to_string(static_cast<int>(signal)));
}

void MemoryMicrophoneChoice::choose(const std::optional<std::string>& input) {
  log_->add("choose " + input.value_or("default"));
}

ScreenPorts ScreenShell::services() const {
  return ScreenPorts{formatter, std::make_shared<RecordingNavigator>(log),
                     std::make_shared<RecordingLinkOpener>(log), std::make_shared<GrantedStatus>()};
}

BarScreenPorts ScreenShell::bar() const {
  return BarScreenPorts{std::make_shared<StoredBarChoices>(), std::make_shared<RecordingSounds>(log), levels,
                        std::make_shared<OpeningPanes>(log)};
}

KeyboardScreenPorts ScreenShell::keyboard() const {
  return KeyboardScreenPorts{std::make_shared<StoredKeyboardChoices>(), std::make_shared<RecordingSounds>(log),
                             std::make_shared<RecordingPresses>(log)};
}

SettingsPorts ScreenShell::settings() const {
  return SettingsPorts{std::make_shared<MemoryLocalSettings>(),
                       std::make_shared<OffLoginItems>(),
                       std::make_shared<SignedOutRegistration>(),
                       std::make_shared<NoConflicts>(),
                       std::make_shared<IdleRecordingKeys>(),
                       std::make_shared<OpeningPanes>(log),
                       std::nullopt,
                       std::make_shared<IdleChooser>(),
                       std::make_shared<NoAppNames>(),
                       std::nullopt,
                       std::nullopt};
}

MicrophoneInputsPorts ScreenShell::microphone() const {
  return MicrophoneInputsPorts{std::make_shared<OneInput>(), std::make_shared<IdleLevelMeter>(),
                               std::make_shared<GrantedPermission>(), std::make_shared<MemoryMicrophoneChoice>(log),
                               std::make_shared<RecordingLevels>()};
}

SetupScreenPorts ScreenShell::setup(std::shared_ptr<IdentityProvider> identity) const {
  SetupScreenPorts ports{};
  ports.identity = std::move(identity);
  ports.local = std::make_shared<MemorySetupLocal>();
  ports.signals = std::make_shared<RecordingSignals>(log);
  ports.platformSettings = std::make_shared<OpeningPanes>(log);
  ports.thisDevice = std::make_shared<FixedDeviceFacts>();
  ports.microphone = std::make_shared<GrantedPermission>();
  return ports;
}

}  // namespace VelunorCore::testing
