// The shell's ports called by the real core: shell objects behind the real
// shell tables (registered by the load-time check), handed to the core's
// entries under odd handles, so that each call goes through the core's proxy
// and straight back into the shell's table. What the shell's object answers
// or throws comes back as the core made it of it.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorCore/generated/bar_ports_objects.hpp"
#include "VelunorCore/generated/client_error_converters.hpp"
#include "VelunorCore/generated/client_ports_converters.hpp"
#include "VelunorCore/generated/client_ports_objects.hpp"
#include "VelunorCore/generated/notices_converters.hpp"
#include "VelunorCore/generated/notices_objects.hpp"
#include "VelunorCore/generated/keyboard_values_converters.hpp"
#include "VelunorCore/generated/practice_converters.hpp"
#include "VelunorCore/generated/screen_shared_converters.hpp"
#include "VelunorCore/generated/screen_values_converters.hpp"
#include "VelunorCore/generated/port_failure_converters.hpp"
#include "VelunorCore/generated/session_ports_converters.hpp"
#include "VelunorCore/generated/settings_ports_converters.hpp"
#include "VelunorCore/generated/audio_values_converters.hpp"
#include "VelunorCore/generated/audio_ports_converters.hpp"
#include "VelunorCore/generated/screen_ports_converters.hpp"
#include "VelunorCore/generated/settings_port_interfaces_converters.hpp"
#include "VelunorCore/generated/keyboard_ports_objects.hpp"
#include "VelunorCore/generated/keyboard_screen_converters.hpp"
#include "VelunorCore/generated/keyboard_screen_ports_objects.hpp"
#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorCore/generated/preference_ports_objects.hpp"
#include "VelunorCore/generated/screen_ports_objects.hpp"
#include "VelunorCore/generated/session_ports_objects.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorCore/generated/setup_ports_converters.hpp"
#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "held_ports.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore {
namespace {

using Data = std::vector<std::uint8_t>;

template <typename Port>
std::uint64_t odd(std::shared_ptr<Port> port) {
  return BoundaryConverter<std::shared_ptr<Port>>::lower(port);
}
using testing::held;

std::optional<Data> optionalData(BoundaryReader& in) {
  if (!in.readTag()) return std::nullopt;
  return in.readData();
}
CoreBuffer dataBuffer(const Data& data) {
  return lowerWith([&](BoundaryWriter& out) { out.writeData(data); });
}
Data readData(CoreBuffer raw) {
  return liftWith(raw, [](BoundaryReader& in) { return in.readData(); });
}
std::optional<std::string> optionalText(BoundaryReader& in) {
  if (!in.readTag()) return std::nullopt;
  return in.readString();
}

// Each shell object answers what the test set, or throws when told to.
struct Store : SecureStore {
  std::expected<std::optional<Data>, BoundaryError<SecureStoreFailure>> loaded;
  std::optional<std::string> thrown;
  std::uint32_t limit = 0;
  std::expected<std::optional<Data>, BoundaryError<SecureStoreFailure>> load(std::uint32_t maximum) override {
    limit = maximum;
    if (thrown) throw std::runtime_error(*thrown);
    return loaded;
  }
  std::expected<void, BoundaryError<SecureStoreFailure>> add(const Data&) override { return {}; }
  std::expected<void, BoundaryError<SecureStoreFailure>> replace(const Data&) override { return {}; }
  std::expected<void, BoundaryError<SecureStoreFailure>> delete_() override {
    return std::unexpected(SecureStoreFailure::Missing);
  }
};

struct Signer : KeySigner {
  std::optional<KeyFailure> failure;
  bool throws = false;
  bool isAvailable() override { return true; }
  std::expected<SealedKey, BoundaryError<KeyFailure>> create() override { return SealedKey{{1}, {4}}; }
  std::expected<Data, BoundaryError<KeyFailure>> restore(const Data& sealed) override { return sealed; }
  std::expected<Data, BoundaryError<KeyFailure>> sign(const Data& sealed, const Data& message) override {
    if (throws) throw std::runtime_error("enclave gone");
    if (failure) return std::unexpected(*failure);
    Data out = sealed;
    out.insert(out.end(), message.begin(), message.end());
    return out;
  }
  std::expected<void, BoundaryError<KeyFailure>> discard(const Data&) override { return {}; }
  bool discardNeedsBlob() override { return false; }
};

struct Observer : ScreenObserver {
  std::atomic<std::uint64_t> last{0};
  std::expected<void, BoundaryError<PortFailure>> changed(std::uint64_t revision) override {
    if (revision == 0) throw std::runtime_error("the window is gone");
    last = revision;
    return {};
  }
};

struct Format : Formatter {
  std::string integer(std::int64_t value) override { return std::to_string(value); }
  std::string date(std::int64_t, const DateStyle& style) override {
    return style == DateStyle::dayMonthYear ? "5 Jan 2026" : "5 Jan";
  }
  std::int32_t year(std::int64_t) override { return 2026; }
  std::string elapsed(std::uint64_t seconds) override { return std::to_string(seconds) + "s"; }
  std::vector<std::uint32_t> order(const std::vector<std::string>& texts, const Collation&) override {
    std::vector<std::uint32_t> out;
    for (std::size_t i = texts.size(); i > 0; --i) out.push_back(static_cast<std::uint32_t>(i - 1));
    return out;
  }
};

// Called from several threads at once, as the core's threads do.
struct Defaults : KeyValueStore {
  std::mutex mutex;
  std::map<std::string, std::string> texts;
  bool contains(const std::string& key) override {
    const std::lock_guard lock(mutex);
    return texts.contains(key);
  }
  std::optional<bool> getBool(const std::string&) override { return std::nullopt; }
  std::optional<std::int64_t> getInt(const std::string&) override { return std::nullopt; }
  std::optional<std::string> getText(const std::string& key) override {
    const std::lock_guard lock(mutex);
    const auto found = texts.find(key);
    return found == texts.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  std::optional<std::vector<std::string>> getTexts(const std::string&) override { return std::nullopt; }
  void setBool(const std::string&, bool) override {}
  void setInt(const std::string&, std::int64_t) override {}
  void setText(const std::string& key, const std::string& value) override {
    const std::lock_guard lock(mutex);
    texts[key] = value;
  }
  void setTexts(const std::string&, const std::vector<std::string>&) override {}
  void remove(const std::string& key) override {
    const std::lock_guard lock(mutex);
    texts.erase(key);
  }
};

std::expected<std::optional<Data>, BoundaryError<SecureStoreFailure>> loadThrough(const std::shared_ptr<Store>& store) {
  return coreCallWithError<SecureStoreFailure>(
      [&](CoreCallStatus* status) {
        return velunor_ffi_fn_method_securestore_load(odd<SecureStore>(store), 4096, status);
      },
      [](CoreBuffer raw) { return liftWith(raw, optionalData); });
}

TEST(PortProxiesShell, SecureStoreLoadAsTheShellAnswered) {
  using Loaded = std::expected<std::optional<Data>, BoundaryError<SecureStoreFailure>>;
  struct Row {
    const char* what;
    Loaded answer;
    std::optional<std::string> thrown;
    std::optional<SecureStoreFailure> failure;
    std::optional<Data> loaded;
  };
  const std::vector<Row> rows{
      {"no item", Loaded{std::nullopt}, std::nullopt, std::nullopt, std::nullopt},
      {"an item", Loaded{Data{7, 8}}, std::nullopt, std::nullopt, Data{7, 8}},
      {"an empty item", Loaded{Data{}}, std::nullopt, std::nullopt, Data{}},
      {"too large", std::unexpected(SecureStoreFailure::TooLarge), std::nullopt, SecureStoreFailure::TooLarge,
       std::nullopt},
      {"the shell's failure", Loaded{std::nullopt}, "keychain gone", SecureStoreFailure::Storage, std::nullopt},
  };
  const auto before = held<SecureStore>();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto store = std::make_shared<Store>();
    store->loaded = row.answer;
    store->thrown = row.thrown;
    const auto result = loadThrough(store);
    EXPECT_EQ(store->limit, 4096u);
    if (row.failure) {
      ASSERT_FALSE(result);
      ASSERT_NE(result.error().typed(), nullptr);
      EXPECT_EQ(*result.error().typed(), *row.failure);
    } else {
      ASSERT_TRUE(result);
      EXPECT_EQ(*result, row.loaded);
    }
  }
  auto store = std::make_shared<Store>();
  const auto removed = coreCallWithError<SecureStoreFailure>(
      [&](CoreCallStatus* status) { velunor_ffi_fn_method_securestore_delete(odd<SecureStore>(store), status); },
      [] {});
  ASSERT_FALSE(removed);
  EXPECT_EQ(*removed.error().typed(), SecureStoreFailure::Missing);
  EXPECT_EQ(held<SecureStore>(), before) << "every proxy handed its handle back";
}

TEST(PortProxiesShell, KeySignerSignAsTheShellAnswered) {
  struct Row {
    std::optional<KeyFailure> answer;
    bool throws;
    std::optional<KeyFailure> expected;
  };
  const std::vector<Row> rows{
      {std::nullopt, false, std::nullopt},
      {KeyFailure::Locked, false, KeyFailure::Locked},
      {KeyFailure::Unrecoverable, false, KeyFailure::Unrecoverable},
      {std::nullopt, true, KeyFailure::Failed},
  };
  for (const auto& row : rows) {
    auto signer = std::make_shared<Signer>();
    signer->failure = row.answer;
    signer->throws = row.throws;
    const auto signature = coreCallWithError<KeyFailure>(
        [&](CoreCallStatus* status) {
          return velunor_ffi_fn_method_keysigner_sign(odd<KeySigner>(signer), dataBuffer(Data{1}),
                                                      dataBuffer(Data{2, 3}), status);
        },
        [](CoreBuffer raw) { return readData(raw); });
    if (row.expected) {
      ASSERT_FALSE(signature);
      EXPECT_EQ(*signature.error().typed(), *row.expected);
    } else {
      EXPECT_EQ(signature, (Data{1, 2, 3}));
    }
  }
  auto signer = std::make_shared<Signer>();
  const auto created = coreCallWithError<KeyFailure>(
      [&](CoreCallStatus* status) { return velunor_ffi_fn_method_keysigner_create(odd<KeySigner>(signer), status); },
      [](CoreBuffer raw) { return liftBuffer<SealedKey>(raw); });
  EXPECT_EQ(created, (SealedKey{{1}, {4}}));
}

TEST(PortProxiesShell, ScreenObserverFailureKeepsTheShellsMessage) {
  auto observer = std::make_shared<Observer>();
  auto changed = [&](std::uint64_t revision) {
    return coreCallWithError<PortFailure>(
        [&](CoreCallStatus* status) {
          velunor_ffi_fn_method_screenobserver_changed(odd<ScreenObserver>(observer), revision, status);
        },
        [] {});
  };
  EXPECT_TRUE(changed(5));
  EXPECT_EQ(observer->last, 5u);
  const auto failed = changed(0);
  ASSERT_FALSE(failed);
  EXPECT_EQ(*failed.error().typed(), (PortFailure{PortFailure::Unexpected{"the window is gone"}}));
}

TEST(PortProxiesShell, AStaleHandleIsTheSlotsFailureAndLeavesTheTableAlone) {
  auto observer = std::make_shared<Observer>();
  const auto handle = odd<ScreenObserver>(observer);
  ASSERT_EQ(handle % 2, 1u);
  ASSERT_TRUE(BoundaryConverter<std::shared_ptr<ScreenObserver>>::lift(handle)) << "the shell took it back";
  const auto before = held<ScreenObserver>();
  const auto failed = coreCallWithError<PortFailure>(
      [&](CoreCallStatus* status) { velunor_ffi_fn_method_screenobserver_changed(handle, 3, status); }, [] {});
  ASSERT_FALSE(failed);
  ASSERT_NE(failed.error().typed(), nullptr);
  const auto& reason = std::get<PortFailure::Unexpected>(failed.error().typed()->value).reason;
  EXPECT_EQ(reason, "The object in the handle map has been dropped already");
  EXPECT_EQ(held<ScreenObserver>(), before);
  EXPECT_EQ(observer->last, 0u) << "the object was not reached";
}

TEST(PortProxiesShell, PlainAnswersCrossAsTheirLowForms) {
  auto format = std::make_shared<Format>();
  EXPECT_EQ(coreCall(
                [&](CoreCallStatus* status) {
                  return velunor_ffi_fn_method_formatter_year(odd<Formatter>(format), 0, status);
                },
                [](std::int32_t year) { return year; }),
            2026);
  EXPECT_EQ(coreCall(
                [&](CoreCallStatus* status) {
                  return velunor_ffi_fn_method_formatter_date(odd<Formatter>(format), 0,
                                                              lowerBuffer(DateStyle::dayMonthYear), status);
                },
                [](CoreBuffer raw) { return liftString(raw); }),
            "5 Jan 2026");
  EXPECT_EQ(coreCall(
                [&](CoreCallStatus* status) {
                  return velunor_ffi_fn_method_formatter_order(odd<Formatter>(format),
                                                               lowerWith([](BoundaryWriter& out) {
                                                                 out.writeCount(3);
                                                                 for (const char* t : {"a", "b", "c"})
                                                                   out.writeString(t);
                                                               }),
                                                               lowerBuffer(Collation::caseInsensitive), status);
                },
                [](CoreBuffer raw) {
                  return liftWith(raw, [](BoundaryReader& in) {
                    std::vector<std::uint32_t> out(in.readCount());
                    for (auto& position : out) position = in.readInt<std::uint32_t>();
                    return out;
                  });
                }),
            (std::vector<std::uint32_t>{2, 1, 0}));

  auto defaults = std::make_shared<Defaults>();
  auto text = [&](const std::string& key) {
    return coreCall(
        [&](CoreCallStatus* status) {
          return velunor_ffi_fn_method_keyvaluestore_get_text(odd<KeyValueStore>(defaults), lowerString(key), status);
        },
        [](CoreBuffer raw) { return liftWith(raw, optionalText); });
  };
  EXPECT_EQ(text("missing"), std::nullopt);
  defaults->texts["empty"] = "";
  EXPECT_EQ(text("empty"), std::optional<std::string>(""));
}

// Every interface of these families with one of its methods, called from
// several threads at once through the real table; once the core dropped its
// proxies the shell holds none of the handles any more.
struct Port {
  const char* name;
  std::function<void()> call;
  std::function<std::size_t()> held;
};

template <typename P>
Port port(const char* name, std::function<void(std::uint64_t, CoreCallStatus*)> call, std::shared_ptr<P> object) {
  return Port{name, [call, object] { coreCall([&](CoreCallStatus* status) { call(odd(object), status); }, [] {}); },
              [] { return held<P>(); }};
}

struct Backup : BackupExclusion {
  bool excludeFromBackup(const std::string&) override { return true; }
};
struct Clock : CaptureClock {
  double now() override { return 1.5; }
};
struct Prefs : LocalPrefs {
  std::optional<std::string> microphoneInput() override { return "usb"; }
  bool microphoneFallback() override { return true; }
  bool clipboardFallbackConsent() override { return false; }
};
struct Copying : TextCopying {
  bool copy(const std::string&) override { return true; }
};
struct Inputs : ReliabilityInputs {
  bool enabled() override { return true; }
  bool privacySeen() override { return true; }
};
struct Detail : ReliabilityDetail {
  void revoke() override {}
};
struct Practice : PracticeReport {
  void progress(const PracticeProgress&) override {}
};
struct KeyboardSigner : KeyboardKeySigner {
  std::expected<Data, BoundaryError<KeyboardKeyFailure>> publicKey() override { return Data{4}; }
  std::expected<Data, BoundaryError<KeyboardKeyFailure>> sign(const Data&) override {
    return std::unexpected(KeyboardKeyFailure::Locked);
  }
};
struct KeyboardObserver : KeyboardDictationObserver {
  void event(const KeyboardDictationEvent&) override {}
};
struct Footprint : KeyboardFootprintSource {
  std::optional<std::uint32_t> currentMb() override { return 40; }
};
struct Diagnostics : KeyboardDiagnosticsSource {
  bool enabled() override { return false; }
};
struct Links : LinkOpener {
  void openLink(const std::string&) override {}
};
struct Permissions : PermissionStatus {
  MicrophoneAuthorization microphoneAuthorization() override { return MicrophoneAuthorization::authorized; }
  AccessibilityTrust accessibilityTrust() override { return AccessibilityTrust::trusted; }
};
struct Navigation : Navigator {
  void navigate(const ShellDestination&) override {}
};
struct Scratch : ScratchSheet {
  void copy(const std::string&) override {}
  void share(const std::string&) override {}
};
struct Login : LoginItems {
  LoginStatus status() override { return LoginStatus::on; }
  bool set(bool on) override { return on; }
  void openLoginItems() override {}
};
struct Registration : ShortcutRegistration {
  RegistrationReading reading() override {
    return RegistrationReading{
        KeyRegistration{KeyRegistration::noKey{}}, {}, ReplacementShortcut{ReplacementShortcut::unavailable{}}};
  }
  void pauseForRecording(bool) override {}
  void refresh() override {}
  void retry() override {}
};
struct Readings : KeyboardReadings {
  std::optional<KeyConflict> conflict(const HoldKey&) override { return KeyConflict::systemShortcut; }
};
struct Settings : LocalSettings {
  LocalSettingsValues read() override {
    LocalSettingsValues values;
    values.barPosition = BarEdge::top;
    return values;
  }
  void write(const LocalSettingChange&) override {}
  void barChanged() override {}
};
struct Panes : PlatformSettings {
  bool openPane(const PlatformSettingsPane&) override { return true; }
};
struct Switch : ReliabilitySwitch {
  void changed(bool) override {}
};
struct Names : AppNames {
  std::optional<std::string> name(const std::string& id) override { return id; }
};
struct Changes : PreferenceChanges {
  void holdKeysChanged() override {}
  void barChanged() override {}
};
struct Note : SwitchNote {
  bool kept() override { return true; }
  bool on() override { return false; }
  bool keep(bool on) override { return on; }
};

struct Microphone : MicCapture {
  std::optional<AudioCaptureFailure> prepare(const std::string&) override { return std::nullopt; }
  bool isPrepared(const std::string& input) override { return input == "usb"; }
  std::optional<AudioCaptureFailure> openInput(const std::string&, const std::shared_ptr<CaptureSink>&) override {
    return std::nullopt;
  }
  void close(const std::optional<std::shared_ptr<CaptureDrain>>&) override {}
};
struct Permission : MicrophonePermission {
  MicrophoneAuthorization status() override { return MicrophoneAuthorization::denied; }
  void request(const std::shared_ptr<MicrophoneRequestReply>&) override {}
};
struct Microphones : MicrophoneInputs {
  MicrophoneInputList list;
  MicrophoneInputList available() override { return list; }
  void start(const std::shared_ptr<InputsListener>&) override {}
  void stop() override {}
};
struct Disruptions : SystemDisruptions {
  void start(const std::shared_ptr<DisruptionListener>&) override {}
  void stop() override {}
};
struct HoldTrigger : Trigger {
  void start(const std::shared_ptr<TriggerListener>&) override {}
  void stop() override {}
};
struct Recording : RecordingKeys {
  void listen(const std::shared_ptr<KeyRecordingSink>&) override {}
  void finished(const std::optional<HoldKey>&) override {}
};
struct Updates : Updater {
  UpdaterState state() override { return UpdaterState{UpdaterState::checking{}}; }
  void observe(const std::shared_ptr<UpdaterChanges>&) override {}
  bool automaticallyInstalls() override { return true; }
  void setAutomaticallyInstalls(bool) override {}
  void checkNow() override {}
  void installNow() override {}
};
struct Installer : AppInstaller {
  bool needsMove() override { return false; }
  void moveAndRelaunch(const std::shared_ptr<MoveReply>&) override {}
};
struct Chooser : AppChooser {
  void choose(const std::shared_ptr<ChooseReply>&) override {}
};
struct Notices : Notifier {
  void authorization(const std::shared_ptr<NoticePermissionReply>&) override {}
  void requestAuthorization(const std::shared_ptr<NoticeGrantReply>&) override {}
  void post(const SystemNoticeContent&, const std::shared_ptr<NoticePostReply>&) override {}
  void withdraw(const SystemNotice&) override {}
  void openAccessibilitySettings() override {}
};

struct Bar : BarChoices {
  BarLocalValues read() override {
    return BarLocalValues{
        HoldKey::fn, ReplacementShortcut{ReplacementShortcut::unavailable{}}, true, BarEdge::top, false, false, false,
        true};
  }
};
struct KeyboardValues : KeyboardChoices {
  KeyboardLocalValues read() override { return KeyboardLocalValues{true, 3, false}; }
  void countDictation() override {}
};
struct Presses : KeyboardPresses {
  void began(const KeyboardPress&) override {}
};
struct FinishTime : KeyboardFinishTime {
  void hold(const std::shared_ptr<KeyboardFinishExpiry>&) override {}
  void release() override {}
};
struct Meter : LevelMeter {
  std::optional<MicrophoneInputFailure> start(const std::string&, const std::shared_ptr<LevelSink>&) override {
    return std::nullopt;
  }
  void stop() override {}
};
struct Choice : MicrophoneChoice {
  std::optional<std::string> chosenInput() override { return "usb"; }
  bool switchBack() override { return false; }
  void choose(const std::optional<std::string>&) override {}
};
struct Hotkey : SetupHotkey {
  void sessionChanged(bool) override {}
  void pause(bool) override {}
  void refresh() override {}
  void retry() override {}
};
struct Keys : SetupKeys {
  void start(const std::shared_ptr<HeldKeyReport>&) override {}
  void select(const HoldKey&) override {}
  void stop() override {}
  void listen(const std::shared_ptr<KeyRecordingSink>&) override {}
  void finished() override {}
};
struct Trust : TrustPrompt {
  bool request() override { return true; }
  void observeActivations(const std::shared_ptr<AppActivations>&) override {}
  void stopActivations() override {}
};
struct SetupValues : SetupLocal {
  SetupLocalValues read() override {
    SetupLocalValues values;
    values.holdKeys = {HoldKey::fn};
    values.privacySeen = true;
    return values;
  }
  void write(const SetupLocalChange&) override {}
};
struct Device : ThisDeviceFacts {
  std::optional<std::string> hostName() override { return "desk"; }
  ThisDevice describe(const std::string& name) override { return ThisDevice{name, std::nullopt, std::nullopt}; }
};

std::vector<Port> everyPort() {
  auto freeBuffer = [](CoreBuffer buffer) { coreBufferDeallocate(buffer); };
  return {
      port<KeySigner>(
          "KeySigner",
          [](std::uint64_t h, CoreCallStatus* s) { (void)velunor_ffi_fn_method_keysigner_is_available(h, s); },
          std::make_shared<Signer>()),
      port<SecureStore>(
          "SecureStore",
          [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_securestore_add(h, dataBuffer(Data{1}), s); },
          std::make_shared<Store>()),
      port<BackupExclusion>(
          "BackupExclusion",
          [](std::uint64_t h, CoreCallStatus* s) {
            (void)velunor_ffi_fn_method_backupexclusion_exclude_from_backup(h, lowerString("/tmp"), s);
          },
          std::make_shared<Backup>()),
      port<CaptureClock>(
          "CaptureClock",
          [](std::uint64_t h, CoreCallStatus* s) { (void)velunor_ffi_fn_method_captureclock_now(h, s); },
          std::make_shared<Clock>()),
      port<LocalPrefs>(
          "LocalPrefs",
          [=](std::uint64_t h, CoreCallStatus* s) {
            freeBuffer(velunor_ffi_fn_method_localprefs_microphone_input(h, s));
          },
          std::make_shared<Prefs>()),
      port<TextCopying>(
          "TextCopying",
          [](std::uint64_t h, CoreCallStatus* s) {
            (void)velunor_ffi_fn_method_textcopying_copy(h, lowerString("x"), s);
          },
          std::make_shared<Copying>()),
      port<ReliabilityInputs>(
          "ReliabilityInputs",
          [](std::uint64_t h, CoreCallStatus* s) { (void)velunor_ffi_fn_method_reliabilityinputs_privacy_seen(h, s); },
          std::make_shared<Inputs>()),
      port<ReliabilityDetail>(
          "ReliabilityDetail",
          [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_reliabilitydetail_revoke(h, s); },
          std::make_shared<Detail>()),
      port<PracticeReport>(
          "PracticeReport",
          [](std::uint64_t h, CoreCallStatus* s) {
            velunor_ffi_fn_method_practicereport_progress(
                h, lowerBuffer(PracticeProgress{PracticeProgress::listening{}}), s);
          },
          std::make_shared<Practice>()),
      port<KeyboardKeySigner>(
          "KeyboardKeySigner",
          [=](std::uint64_t h, CoreCallStatus* s) {
            freeBuffer(velunor_ffi_fn_method_keyboardkeysigner_public_key(h, s));
          },
          std::make_shared<KeyboardSigner>()),
      port<KeyboardDictationObserver>(
          "KeyboardDictationObserver",
          [](std::uint64_t h, CoreCallStatus* s) {
            velunor_ffi_fn_method_keyboarddictationobserver_event(
                h, lowerBuffer(KeyboardDictationEvent{KeyboardDictationEvent::started{}}), s);
          },
          std::make_shared<KeyboardObserver>()),
      port<KeyboardFootprintSource>(
          "KeyboardFootprintSource",
          [=](std::uint64_t h, CoreCallStatus* s) {
            freeBuffer(velunor_ffi_fn_method_keyboardfootprintsource_current_mb(h, s));
          },
          std::make_shared<Footprint>()),
      port<KeyboardDiagnosticsSource>(
          "KeyboardDiagnosticsSource",
          [](std::uint64_t h, CoreCallStatus* s) {
            (void)velunor_ffi_fn_method_keyboarddiagnosticssource_enabled(h, s);
          },
          std::make_shared<Diagnostics>()),
      port<LinkOpener>(
          "LinkOpener",
          [](std::uint64_t h, CoreCallStatus* s) {
            velunor_ffi_fn_method_linkopener_open_link(h, lowerString("https://a"), s);
          },
          std::make_shared<Links>()),
      port<PermissionStatus>(
          "PermissionStatus",
          [=](std::uint64_t h, CoreCallStatus* s) {
            freeBuffer(velunor_ffi_fn_method_permissionstatus_accessibility_trust(h, s));
          },
          std::make_shared<Permissions>()),
      port<ScreenObserver>(
          "ScreenObserver",
          [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_screenobserver_changed(h, 1, s); },
          std::make_shared<Observer>()),
      port<Formatter>(
          "Formatter",
          [=](std::uint64_t h, CoreCallStatus* s) { freeBuffer(velunor_ffi_fn_method_formatter_elapsed(h, 3, s)); },
          std::make_shared<Format>()),
      port<Navigator>(
          "Navigator",
          [](std::uint64_t h, CoreCallStatus* s) {
            velunor_ffi_fn_method_navigator_navigate(h, lowerBuffer(ShellDestination::templates), s);
          },
          std::make_shared<Navigation>()),
      port<ScratchSheet>(
          "ScratchSheet",
          [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_scratchsheet_share(h, lowerString("t"), s); },
          std::make_shared<Scratch>()),
      port<LoginItems>(
          "LoginItems", [](std::uint64_t h, CoreCallStatus* s) { (void)velunor_ffi_fn_method_loginitems_set(h, 1, s); },
          std::make_shared<Login>()),
      port<ShortcutRegistration>(
          "ShortcutRegistration",
          [=](std::uint64_t h, CoreCallStatus* s) {
            freeBuffer(velunor_ffi_fn_method_shortcutregistration_reading(h, s));
          },
          std::make_shared<Registration>()),
      port<KeyboardReadings>(
          "KeyboardReadings",
          [=](std::uint64_t h, CoreCallStatus* s) {
            freeBuffer(velunor_ffi_fn_method_keyboardreadings_conflict(h, lowerBuffer(HoldKey::fn), s));
          },
          std::make_shared<Readings>()),
      port<LocalSettings>(
          "LocalSettings",
          [=](std::uint64_t h, CoreCallStatus* s) { freeBuffer(velunor_ffi_fn_method_localsettings_read(h, s)); },
          std::make_shared<Settings>()),
      port<PlatformSettings>(
          "PlatformSettings",
          [](std::uint64_t h, CoreCallStatus* s) {
            (void)velunor_ffi_fn_method_platformsettings_open_pane(h, lowerBuffer(PlatformSettingsPane::microphone), s);
          },
          std::make_shared<Panes>()),
      port<ReliabilitySwitch>(
          "ReliabilitySwitch",
          [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_reliabilityswitch_changed(h, 0, s); },
          std::make_shared<Switch>()),
      port<AppNames>(
          "AppNames",
          [=](std::uint64_t h, CoreCallStatus* s) {
            freeBuffer(velunor_ffi_fn_method_appnames_name(h, lowerString("com.a"), s));
          },
          std::make_shared<Names>()),
      port<PreferenceChanges>(
          "PreferenceChanges",
          [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_preferencechanges_hold_keys_changed(h, s); },
          std::make_shared<Changes>()),
      port<KeyValueStore>(
          "KeyValueStore",
          [](std::uint64_t h, CoreCallStatus* s) {
            velunor_ffi_fn_method_keyvaluestore_set_text(h, lowerString("k"), lowerString("v"), s);
          },
          std::make_shared<Defaults>()),
      port<SwitchNote>(
          "SwitchNote",
          [](std::uint64_t h, CoreCallStatus* s) { (void)velunor_ffi_fn_method_switchnote_keep(h, 1, s); },
          std::make_shared<Note>()),
      port<MicCapture>(
          "MicCapture",
          [](std::uint64_t h, CoreCallStatus* s) {
            velunor_ffi_fn_method_miccapture_close(h, lowerWith([](BoundaryWriter& out) { out.writeTag(false); }), s);
          },
          std::make_shared<Microphone>()),
      port<MicrophonePermission>(
          "MicrophonePermission",
          [=](std::uint64_t h, CoreCallStatus* s) {
            freeBuffer(velunor_ffi_fn_method_microphonepermission_status(h, s));
          },
          std::make_shared<Permission>()),
      port<MicrophoneInputs>(
          "MicrophoneInputs",
          [=](std::uint64_t h, CoreCallStatus* s) {
            freeBuffer(velunor_ffi_fn_method_microphoneinputs_available(h, s));
          },
          std::make_shared<Microphones>()),
      port<SystemDisruptions>(
          "SystemDisruptions",
          [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_systemdisruptions_stop(h, s); },
          std::make_shared<Disruptions>()),
      port<Trigger>(
          "Trigger", [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_trigger_stop(h, s); },
          std::make_shared<HoldTrigger>()),
      port<RecordingKeys>(
          "RecordingKeys",
          [](std::uint64_t h, CoreCallStatus* s) {
            velunor_ffi_fn_method_recordingkeys_finished(h, lowerWith([](BoundaryWriter& out) { out.writeTag(false); }),
                                                         s);
          },
          std::make_shared<Recording>()),
      port<Updater>(
          "Updater", [=](std::uint64_t h, CoreCallStatus* s) { freeBuffer(velunor_ffi_fn_method_updater_state(h, s)); },
          std::make_shared<Updates>()),
      port<AppInstaller>(
          "AppInstaller",
          [](std::uint64_t h, CoreCallStatus* s) { (void)velunor_ffi_fn_method_appinstaller_needs_move(h, s); },
          std::make_shared<Installer>()),
      port<Notifier>(
          "Notifier",
          [](std::uint64_t h, CoreCallStatus* s) {
            velunor_ffi_fn_method_notifier_withdraw(h, lowerBuffer(SystemNotice::updateReady), s);
          },
          std::make_shared<Notices>()),
      port<BarChoices>(
          "BarChoices",
          [=](std::uint64_t h, CoreCallStatus* s) { freeBuffer(velunor_ffi_fn_method_barchoices_read(h, s)); },
          std::make_shared<Bar>()),
      port<KeyboardChoices>(
          "KeyboardChoices",
          [=](std::uint64_t h, CoreCallStatus* s) { freeBuffer(velunor_ffi_fn_method_keyboardchoices_read(h, s)); },
          std::make_shared<KeyboardValues>()),
      port<KeyboardPresses>(
          "KeyboardPresses",
          [](std::uint64_t h, CoreCallStatus* s) {
            velunor_ffi_fn_method_keyboardpresses_began(
                h, lowerBuffer(KeyboardPress{KeyboardPressSource::home, std::nullopt}), s);
          },
          std::make_shared<Presses>()),
      port<KeyboardFinishTime>(
          "KeyboardFinishTime",
          [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_keyboardfinishtime_release(h, s); },
          std::make_shared<FinishTime>()),
      port<LevelMeter>(
          "LevelMeter", [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_levelmeter_stop(h, s); },
          std::make_shared<Meter>()),
      port<MicrophoneChoice>(
          "MicrophoneChoice",
          [=](std::uint64_t h, CoreCallStatus* s) {
            freeBuffer(velunor_ffi_fn_method_microphonechoice_chosen_input(h, s));
          },
          std::make_shared<Choice>()),
      port<SetupHotkey>(
          "SetupHotkey",
          [](std::uint64_t h, CoreCallStatus* s) { velunor_ffi_fn_method_setuphotkey_session_changed(h, 1, s); },
          std::make_shared<Hotkey>()),
      port<SetupKeys>(
          "SetupKeys",
          [](std::uint64_t h, CoreCallStatus* s) {
            velunor_ffi_fn_method_setupkeys_select(h, lowerBuffer(HoldKey::fn), s);
          },
          std::make_shared<Keys>()),
      port<TrustPrompt>(
          "TrustPrompt",
          [](std::uint64_t h, CoreCallStatus* s) { (void)velunor_ffi_fn_method_trustprompt_request(h, s); },
          std::make_shared<Trust>()),
      port<SetupLocal>(
          "SetupLocal",
          [=](std::uint64_t h, CoreCallStatus* s) { freeBuffer(velunor_ffi_fn_method_setuplocal_read(h, s)); },
          std::make_shared<SetupValues>()),
      port<ThisDeviceFacts>(
          "ThisDeviceFacts",
          [=](std::uint64_t h, CoreCallStatus* s) {
            freeBuffer(velunor_ffi_fn_method_thisdevicefacts_describe(h, lowerString("desk"), s));
          },
          std::make_shared<Device>()),
  };
}

TEST(PortProxiesShell, EveryPortServesSeveralThreadsAndKeepsNoHandleAfterwards) {
  for (const auto& each : everyPort()) {
    SCOPED_TRACE(each.name);
    const auto before = each.held();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&each] {
        for (int i = 0; i < 25; ++i) each.call();
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(each.held(), before);
  }
}

TEST(PortProxiesShell, AnInputListCrossesBothWaysThroughTheCoresList) {
  auto inputs = std::make_shared<Microphones>();
  // The same input twice and a default no input has: the core's list keeps
  // the first and drops the default, and hands that back.
  inputs->list = MicrophoneInputList{
      {MicrophoneInputInfo{"usb", "USB", false}, MicrophoneInputInfo{"usb", "Other", false}}, "gone"};
  const auto back = coreCall(
      [&](CoreCallStatus* status) {
        return velunor_ffi_fn_method_microphoneinputs_available(odd<MicrophoneInputs>(inputs), status);
      },
      [](CoreBuffer raw) { return liftBuffer<MicrophoneInputList>(raw); });
  EXPECT_EQ(back, (MicrophoneInputList{{MicrophoneInputInfo{"usb", "USB", false}}, std::nullopt}));
  inputs->list = MicrophoneInputList{};
  EXPECT_EQ(coreCall(
                [&](CoreCallStatus* status) {
                  return velunor_ffi_fn_method_microphoneinputs_available(odd<MicrophoneInputs>(inputs), status);
                },
                [](CoreBuffer raw) { return liftBuffer<MicrophoneInputList>(raw); }),
            MicrophoneInputList{});
}

TEST(PortProxiesShell, BundlesAreWrittenAsTheShellsHandles) {
  SettingsPorts ports{std::make_shared<Settings>(),
                      std::make_shared<Login>(),
                      std::make_shared<Registration>(),
                      std::make_shared<Readings>(),
                      std::make_shared<Recording>(),
                      std::make_shared<Panes>(),
                      std::nullopt,
                      std::make_shared<Chooser>(),
                      std::make_shared<Names>(),
                      std::nullopt,
                      std::nullopt};
  const auto bytes = testing::written(ports);
  ASSERT_EQ(bytes.size(), 67u) << "eight handles and three absent tags";
  auto handleAt = [&](std::size_t offset) {
    std::uint64_t handle = 0;
    for (std::size_t i = 0; i < 8; ++i) handle = handle << 8 | bytes[offset + i];
    return handle;
  };
  EXPECT_EQ(bytes[48], 0);
  EXPECT_EQ(bytes[65], 0);
  EXPECT_EQ(bytes[66], 0);
  // Each handle is the shell's, odd, and names the object written.
  EXPECT_EQ(handleAt(0) % 2, 1u);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<LocalSettings>>::lift(handleAt(0)), ports.local);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<LoginItems>>::lift(handleAt(8)), ports.login);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<ShortcutRegistration>>::lift(handleAt(16)), ports.registration);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<KeyboardReadings>>::lift(handleAt(24)), ports.keyboard);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<RecordingKeys>>::lift(handleAt(32)), ports.keys);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<PlatformSettings>>::lift(handleAt(40)), ports.platformSettings);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<AppChooser>>::lift(handleAt(49)), ports.chooser);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<AppNames>>::lift(handleAt(57)), ports.names);

  const ScreenPorts screens{std::make_shared<Format>(), std::make_shared<Navigation>(), std::make_shared<Links>(),
                            std::nullopt};
  const auto screenBytes = testing::written(screens);
  ASSERT_EQ(screenBytes.size(), 25u);
  auto screenHandle = [&](std::size_t offset) {
    std::uint64_t handle = 0;
    for (std::size_t i = 0; i < 8; ++i) handle = handle << 8 | screenBytes[offset + i];
    return handle;
  };
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<Formatter>>::lift(screenHandle(0)), screens.formatter);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<Navigator>>::lift(screenHandle(8)), screens.navigator);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<LinkOpener>>::lift(screenHandle(16)), screens.linkOpener);
  EXPECT_EQ(screenBytes[24], 0);
}

}  // namespace
}  // namespace VelunorCore
