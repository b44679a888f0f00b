#pragma once

// The shell's screen ports of the test tree: the services every screen
// uses (formatter, navigator, link opener, permission status), each
// screen's own ports, and an observer that records the revisions a screen
// tells. Each answers the same fixed values and records its calls in a
// call log ("navigate 6", "sound 1", ...), so a test reads back what a
// screen asked of the shell.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <utility>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/bar_ports_objects.hpp"
#include "VelunorCore/generated/keyboard_screen_ports_objects.hpp"
#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorCore/generated/screen_ports_objects.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "ports/target_ports.hpp"

namespace VelunorCore::testing {

// Every revision a screen told, with a wait for the first that meets a
// condition; the wait's limit only ends a test that already failed.
class RevisionRecorder final : public ScreenObserver {
 public:
  std::expected<void, BoundaryError<PortFailure>> changed(std::uint64_t revision) override;

  std::vector<std::uint64_t> revisions() const;
  // The latest revision told; 0 before the first.
  std::uint64_t latest() const;
  // Blocks until a revision of at least `revision` was told; false at the
  // limit.
  bool waitFor(std::uint64_t revision) const;
  // Blocks until `done` holds, checking it now and at each revision told;
  // false at the limit.
  bool waitUntil(const std::function<bool()>& done) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable told_;
  std::vector<std::uint64_t> revisions_;
  std::size_t count_ = 0;
};

// Counts the shell's port objects the core let go of: a port made by a
// screen shell goes once every holder, the core's handle tables among them,
// dropped it.
class PortReleases {
 public:
  void released();
  // Blocks until `done` holds, checking it now and at each release; false at
  // the limit.
  bool waitUntil(const std::function<bool()>& done) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable told_;
  std::size_t released_ = 0;
};

// Numbers as digits, years fixed, texts kept in their order; a date names
// the locale it was written in, which the test moves on as the system
// would, and every date written is counted.
class PlainFormatter final : public Formatter {
 public:
  std::string integer(std::int64_t value) override { return std::to_string(value); }
  std::string date(std::int64_t epoch_ms, const DateStyle&) override;
  std::int32_t year(std::int64_t) override { return 2024; }
  std::string elapsed(std::uint64_t seconds) override { return std::to_string(seconds) + " s"; }
  std::vector<std::uint32_t> order(const std::vector<std::string>& texts, const Collation&) override;

  // The dates written so far; blocks until more than `count` were.
  int dates() const;
  bool waitForDatesBeyond(int count) const;

  std::atomic<int> locale{0};

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable written_;
  int dates_ = 0;
};

class RecordingNavigator final : public Navigator {
 public:
  explicit RecordingNavigator(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void navigate(const ShellDestination& destination) override;

 private:
  std::shared_ptr<CallLog> log_;
};

class RecordingLinkOpener final : public LinkOpener {
 public:
  explicit RecordingLinkOpener(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void openLink(const std::string& url) override { log_->add("link " + url); }

 private:
  std::shared_ptr<CallLog> log_;
};

// The microphone authorised and the application trusted.
class GrantedStatus final : public PermissionStatus {
 public:
  MicrophoneAuthorization microphoneAuthorization() override { return MicrophoneAuthorization::authorized; }
  AccessibilityTrust accessibilityTrust() override { return AccessibilityTrust::trusted; }
};

// A sheet that records what it was asked to copy and share.
class RecordingSheet final : public ScratchSheet {
 public:
  explicit RecordingSheet(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void copy(const std::string& text) override { log_->add("copy " + text); }
  void share(const std::string& text) override { log_->add("share " + text); }

 private:
  std::shared_ptr<CallLog> log_;
};

// The bar's stored values: sounds on, at the bottom, no hold key.
class StoredBarChoices final : public BarChoices {
 public:
  BarLocalValues read() override;
};

class RecordingSounds final : public BarSoundPlayer {
 public:
  explicit RecordingSounds(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void play(const BarSound& sound) override;

 private:
  std::shared_ptr<CallLog> log_;
};

// The levels a meter was shown.
class RecordingLevels final : public LevelObserver {
 public:
  void level(float value) override;
  std::vector<float> levels() const;
  // Blocks until the levels shown meet `done`; false at the limit.
  bool waitUntil(const std::function<bool(const std::vector<float>&)>& done) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable shown_;
  std::vector<float> levels_;
};

// Opens every system pane it is asked for.
class OpeningPanes final : public PlatformSettings {
 public:
  explicit OpeningPanes(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  bool openPane(const PlatformSettingsPane& pane) override;

 private:
  std::shared_ptr<CallLog> log_;
};

// The settings window's local values in memory.
class MemoryLocalSettings final : public LocalSettings {
 public:
  LocalSettingsValues read() override;
  void write(const LocalSettingChange& change) override;
  void barChanged() override {}

 private:
  std::mutex mutex_;
  std::vector<HoldKey> keys_;
};

class OffLoginItems final : public LoginItems {
 public:
  LoginStatus status() override { return LoginStatus::off; }
  bool set(bool) override { return false; }
  void openLoginItems() override {}
};

// Nobody signed in to register a hold key for.
class SignedOutRegistration final : public ShortcutRegistration {
 public:
  RegistrationReading reading() override;
  void pauseForRecording(bool) override {}
  void refresh() override {}
  void retry() override {}
};

class NoConflicts final : public KeyboardReadings {
 public:
  std::optional<KeyConflict> conflict(const HoldKey&) override { return std::nullopt; }
};

// Records nothing; a recording sheet never hears a key.
class IdleRecordingKeys final : public RecordingKeys {
 public:
  void listen(const std::shared_ptr<KeyRecordingSink>&) override {}
  void finished(const std::optional<HoldKey>&) override {}
};

// Keeps each reply unanswered until it goes.
class IdleChooser final : public AppChooser {
 public:
  void choose(const std::shared_ptr<ChooseReply>&) override {}
};

class NoAppNames final : public AppNames {
 public:
  std::optional<std::string> name(const std::string&) override { return std::nullopt; }
};

// The setup's stored values in memory: nothing set up yet.
class MemorySetupLocal final : public SetupLocal {
 public:
  SetupLocalValues read() override;
  void write(const SetupLocalChange&) override {}
};

class RecordingSignals final : public SetupSignals {
 public:
  explicit RecordingSignals(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void signal(const SetupSignal& signal) override;

 private:
  std::shared_ptr<CallLog> log_;
};

class FixedDeviceFacts final : public ThisDeviceFacts {
 public:
  std::optional<std::string> hostName() override { return name; }
  ThisDevice describe(const std::string& named) override { return ThisDevice{named, std::nullopt, std::nullopt}; }

  // The computer's name as the system gives it; set before the port is
  // handed over.
  std::optional<std::string> name = "Test Mac";
};

// A meter that starts and shows nothing.
class IdleLevelMeter final : public LevelMeter {
 public:
  std::optional<MicrophoneInputFailure> start(const std::string&, const std::shared_ptr<LevelSink>&) override {
    return std::nullopt;
  }
  void stop() override {}
};

// The system default chosen until a choice is stored; the choices made
// are recorded.
class MemoryMicrophoneChoice final : public MicrophoneChoice {
 public:
  explicit MemoryMicrophoneChoice(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  std::optional<std::string> chosenInput() override;
  bool switchBack() override { return false; }
  void choose(const std::optional<std::string>& input) override;

 private:
  std::shared_ptr<CallLog> log_;
  std::mutex mutex_;
  std::optional<std::string> chosen_;
};

class StoredKeyboardChoices final : public KeyboardChoices {
 public:
  KeyboardLocalValues read() override { return KeyboardLocalValues{true, 0, true}; }
  void countDictation() override {}
};

class RecordingPresses final : public KeyboardPresses {
 public:
  explicit RecordingPresses(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
  void began(const KeyboardPress&) override { log_->add("press"); }

 private:
  std::shared_ptr<CallLog> log_;
};

// One set of the shell's screen ports. Each bundle is made of new port
// objects, each of which tells `releases` when it goes.
struct ScreenShell {
  template <class Port, class... Arguments>
  std::shared_ptr<Port> lent(Arguments&&... arguments) const {
    return std::shared_ptr<Port>(new Port(std::forward<Arguments>(arguments)...), [releases = releases](Port* port) {
      delete port;
      releases->released();
    });
  }

  ScreenPorts services() const;
  BarScreenPorts bar() const;
  KeyboardScreenPorts keyboard() const;
  SettingsPorts settings() const;
  MicrophoneInputsPorts microphone() const;
  // The identity is the core fixture's.
  SetupScreenPorts setup(std::shared_ptr<IdentityProvider> identity) const;

  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<PortReleases> releases = std::make_shared<PortReleases>();
  // The formatter of every services bundle.
  std::shared_ptr<PlainFormatter> formatter = std::make_shared<PlainFormatter>();
  // The bar's meter, shared by every bar bundle.
  std::shared_ptr<RecordingLevels> levels = std::make_shared<RecordingLevels>();
};

}  // namespace VelunorCore::testing
