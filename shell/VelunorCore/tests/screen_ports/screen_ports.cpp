#include "screen_ports/screen_ports.hpp"

#include <chrono>
#include <numeric>

#include "ports/session_ports.hpp"

namespace VelunorCore::testing {

namespace {

// Checks `done` now and whenever `told` (guarded by `mutex`) counts on,
// without holding `mutex` while it runs (it may ask a screen); false at the
// limit, which only ends a test that already failed.
bool waitChecking(std::mutex& mutex, std::condition_variable& changed, const std::size_t& told,
                  const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::unique_lock lock(mutex);
  for (;;) {
    const auto seen = told;
    lock.unlock();
    if (done()) return true;
    lock.lock();
    if (!changed.wait_until(lock, limit, [&] { return told != seen; })) return false;
  }
}

}  // namespace

std::expected<void, BoundaryError<PortFailure>> RevisionRecorder::changed(std::uint64_t revision) {
  {
    std::lock_guard lock(mutex_);
    revisions_.push_back(revision);
    ++count_;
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

bool RevisionRecorder::waitUntil(const std::function<bool()>& done) const {
  const std::size_t& told = count_;
  return waitChecking(mutex_, told_, told, done);
}

void PortReleases::released() {
  {
    std::lock_guard lock(mutex_);
    ++released_;
  }
  told_.notify_all();
}

bool PortReleases::waitUntil(const std::function<bool()>& done) const {
  return waitChecking(mutex_, told_, released_, done);
}

std::string PlainFormatter::date(std::int64_t epoch_ms, const DateStyle&) {
  {
    std::lock_guard lock(mutex_);
    ++dates_;
  }
  written_.notify_all();
  return "date " + std::to_string(epoch_ms) + " in locale " + std::to_string(locale.load());
}

int PlainFormatter::dates() const {
  std::lock_guard lock(mutex_);
  return dates_;
}

bool PlainFormatter::waitForDatesBeyond(int count) const {
  std::unique_lock lock(mutex_);
  return written_.wait_for(lock, std::chrono::seconds(30), [&] { return dates_ > count; });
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
  {
    std::lock_guard lock(mutex_);
    levels_.push_back(value);
  }
  shown_.notify_all();
}

bool RecordingLevels::waitUntil(const std::function<bool(const std::vector<float>&)>& done) const {
  std::unique_lock lock(mutex_);
  return shown_.wait_for(lock, std::chrono::seconds(30), [&] { return done(levels_); });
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
  return RegistrationReading{
      KeyRegistration{KeyRegistration::signedOut{}}, {}, ReplacementShortcut{ReplacementShortcut::unavailable{}}};
}

SetupLocalValues MemorySetupLocal::read() { return SetupLocalValues{}; }

void RecordingSignals::signal(const SetupSignal& signal) {
  log_->add("signal " + std::to_string(static_cast<int>(signal)));
}

std::optional<std::string> MemoryMicrophoneChoice::chosenInput() {
  std::lock_guard lock(mutex_);
  return chosen_;
}

void MemoryMicrophoneChoice::choose(const std::optional<std::string>& input) {
  {
    std::lock_guard lock(mutex_);
    chosen_ = input;
  }
  log_->add("choose " + input.value_or("default"));
}

ScreenPorts ScreenShell::services() const {
  return ScreenPorts{formatter, std::make_shared<RecordingNavigator>(log), std::make_shared<RecordingLinkOpener>(log),
                     std::make_shared<GrantedStatus>()};
}

BarScreenPorts ScreenShell::bar() const {
  return BarScreenPorts{lent<StoredBarChoices>(), lent<RecordingSounds>(log), levels, lent<OpeningPanes>(log)};
}

KeyboardScreenPorts ScreenShell::keyboard() const {
  return KeyboardScreenPorts{lent<StoredKeyboardChoices>(), lent<RecordingSounds>(log), lent<RecordingPresses>(log)};
}

SettingsPorts ScreenShell::settings() const {
  return SettingsPorts{lent<MemoryLocalSettings>(),
                       lent<OffLoginItems>(),
                       lent<SignedOutRegistration>(),
                       lent<NoConflicts>(),
                       lent<IdleRecordingKeys>(),
                       lent<OpeningPanes>(log),
                       std::nullopt,
                       lent<IdleChooser>(),
                       lent<NoAppNames>(),
                       std::nullopt,
                       std::nullopt};
}

MicrophoneInputsPorts ScreenShell::microphone() const {
  return MicrophoneInputsPorts{lent<OneInput>(), lent<IdleLevelMeter>(), lent<GrantedPermission>(),
                               lent<MemoryMicrophoneChoice>(log), lent<RecordingLevels>()};
}

SetupScreenPorts ScreenShell::setup(std::shared_ptr<IdentityProvider> identity) const {
  SetupScreenPorts ports{};
  ports.identity = std::move(identity);
  ports.local = lent<MemorySetupLocal>();
  ports.signals = lent<RecordingSignals>(log);
  ports.platformSettings = lent<OpeningPanes>(log);
  ports.thisDevice = lent<FixedDeviceFacts>();
  ports.microphone = lent<GrantedPermission>();
  return ports;
}

}  // namespace VelunorCore::testing
