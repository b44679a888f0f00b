// The bundles of shell ports the core reads, and the ports that pass core
// objects and shell objects to the shell. The test plays the shell through
// the C header: counted slots 0 and 1 of its tables, and the arguments its
// method slots received.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "values/scripted_shell.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/generated/audio_ports_converters.hpp"
#include "velunor/ffi/generated/client_ports_converters.hpp"
#include "velunor/ffi/generated/core_config_converters.hpp"
#include "velunor/ffi/generated/core_events_converters.hpp"
#include "velunor/ffi/generated/http_hook_converters.hpp"
#include "velunor/ffi/generated/target_ports_converters.hpp"
#include "velunor/ffi/generated/screen_ports_converters.hpp"
#include "velunor/ffi/generated/port_failure_converters.hpp"
#include "velunor/ffi/generated/session_ports_converters.hpp"
#include "velunor/ffi/generated/settings_port_interfaces_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/ports/capture_sink.hpp"
#include "velunor/ffi/ports/identity_replies.hpp"

namespace velunor::ffi::port_bundles {

namespace gen = generated;
using testing::bytes;
using testing::Bytes;
using testing::lift;
using testing::lift_failure;
using testing::received;

// The shell: the handles its slot 0 got back, the next handle its slot 1
// gives, and what its method slots received.
struct Shell {
  std::vector<std::uint64_t> freed;
  std::uint64_t next = 1001;
  std::vector<Bytes> buffers;
  std::vector<std::uint64_t> handles;
};
Shell shell;

void slot_free(std::uint64_t handle) { shell.freed.push_back(handle); }
std::uint64_t slot_clone(std::uint64_t) {
  const auto handle = shell.next;
  shell.next += 2;
  return handle;
}

Bytes be64(std::uint64_t value) {
  Bytes out(8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
  return out;
}

// Tables whose methods the bundles never call.
const FormatterCallbackTable formatter{slot_free, slot_clone, nullptr, nullptr, nullptr, nullptr, nullptr};
const NavigatorCallbackTable navigator{slot_free, slot_clone, nullptr};
const LinkOpenerCallbackTable link_opener{slot_free, slot_clone, nullptr};
const PermissionStatusCallbackTable permissions{slot_free, slot_clone, nullptr, nullptr};
const LocalSettingsCallbackTable local_settings{slot_free, slot_clone, nullptr, nullptr, nullptr};
const LoginItemsCallbackTable login_items{slot_free, slot_clone, nullptr, nullptr, nullptr};
const ShortcutRegistrationCallbackTable registration{slot_free, slot_clone, nullptr, nullptr, nullptr, nullptr};
const KeyboardReadingsCallbackTable keyboard_readings{slot_free, slot_clone, nullptr};
const PlatformSettingsCallbackTable platform_settings{slot_free, slot_clone, nullptr};
const UpdaterCallbackTable updater{slot_free, slot_clone, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const AppChooserCallbackTable chooser{slot_free, slot_clone, nullptr};
const AppNamesCallbackTable app_names{slot_free, slot_clone, nullptr};
const ReliabilitySwitchCallbackTable reliability_switch{slot_free, slot_clone, nullptr};
const AppInstallerCallbackTable installer{slot_free, slot_clone, nullptr, nullptr};
const ReliabilityInputsCallbackTable reliability_inputs{slot_free, slot_clone, nullptr, nullptr};
const ReliabilityDetailCallbackTable reliability_detail{slot_free, slot_clone, nullptr};
const IdentityChallengeCallbackTable challenge{slot_free, slot_clone};

void no_answer(std::int8_t*, CoreCallStatus* status) { status->code = 0; }

const RecordingKeysCallbackTable recording_keys{
    slot_free, slot_clone,
    [](std::uint64_t, std::uint64_t sink, std::int8_t* result, CoreCallStatus* status) {
      shell.handles.push_back(sink);
      no_answer(result, status);
    },
    [](std::uint64_t, CoreBuffer key, std::int8_t* result, CoreCallStatus* status) {
      shell.buffers.push_back(received(key));
      no_answer(result, status);
    }};

const MicCaptureCallbackTable mic_capture{
    slot_free,
    slot_clone,
    [](std::uint64_t, CoreBuffer input, CoreBuffer* result, CoreCallStatus* status) {
      shell.buffers.push_back(received(input));
      *result = testing::shell_buffer({0});
      status->code = 0;
    },
    nullptr,
    nullptr,
    [](std::uint64_t, CoreBuffer drained, std::int8_t* result, CoreCallStatus* status) {
      shell.buffers.push_back(received(drained));
      no_answer(result, status);
    }};

void take_reply(std::uint64_t reply, std::int8_t* result, CoreCallStatus* status) {
  shell.handles.push_back(reply);
  no_answer(result, status);
}

const IdentityProviderCallbackTable identity{
    slot_free,
    slot_clone,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](std::uint64_t, std::uint64_t held, std::uint64_t reply, std::int8_t* result, CoreCallStatus* status) {
      shell.handles.push_back(held);
      take_reply(reply, result, status);
    },
    nullptr};

// A table of slots 0 and 1 only, for ports whose methods the test never
// calls.
template <typename Table>
const Table* slots_only() {
  return testing::slots_only<Table, slot_free, slot_clone>();
}

// Core objects the shell is handed.
struct Sink final : gen::KeyRecordingSink {
  void key(const features::generated::KeyEvent&) override {}
  bool is_active() override { return true; }
};
struct Clock final : harness::TestClockObject {
  void advance(async::Duration) override {}
  async::Duration now() override { return {}; }
  std::uint32_t pending_sleepers() override { return 0; }
};

class PortBundles : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = Shell{};
    velunor_ffi_fn_init_callback_vtable_formatter(&formatter);
    velunor_ffi_fn_init_callback_vtable_navigator(&navigator);
    velunor_ffi_fn_init_callback_vtable_linkopener(&link_opener);
    velunor_ffi_fn_init_callback_vtable_permissionstatus(&permissions);
    velunor_ffi_fn_init_callback_vtable_localsettings(&local_settings);
    velunor_ffi_fn_init_callback_vtable_loginitems(&login_items);
    velunor_ffi_fn_init_callback_vtable_shortcutregistration(&registration);
    velunor_ffi_fn_init_callback_vtable_keyboardreadings(&keyboard_readings);
    velunor_ffi_fn_init_callback_vtable_recordingkeys(&recording_keys);
    velunor_ffi_fn_init_callback_vtable_platformsettings(&platform_settings);
    velunor_ffi_fn_init_callback_vtable_updater(&updater);
    velunor_ffi_fn_init_callback_vtable_appchooser(&chooser);
    velunor_ffi_fn_init_callback_vtable_appnames(&app_names);
    velunor_ffi_fn_init_callback_vtable_reliabilityswitch(&reliability_switch);
    velunor_ffi_fn_init_callback_vtable_appinstaller(&installer);
    velunor_ffi_fn_init_callback_vtable_reliabilityinputs(&reliability_inputs);
    velunor_ffi_fn_init_callback_vtable_reliabilitydetail(&reliability_detail);
    velunor_ffi_fn_init_callback_vtable_identitychallenge(&challenge);
    velunor_ffi_fn_init_callback_vtable_miccapture(&mic_capture);
    velunor_ffi_fn_init_callback_vtable_identityprovider(&identity);
    velunor_ffi_fn_init_callback_vtable_captureclock(slots_only<CaptureClockCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_microphonepermission(slots_only<MicrophonePermissionCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_microphoneinputs(slots_only<MicrophoneInputsCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_focusedtarget(slots_only<FocusedTargetCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_textinserter(slots_only<TextInserterCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_trigger(slots_only<TriggerCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_localprefs(slots_only<LocalPrefsCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_systemdisruptions(slots_only<SystemDisruptionsCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_textcopying(slots_only<TextCopyingCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_coreobserver(slots_only<CoreObserverCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_keysigner(slots_only<KeySignerCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_securestore(slots_only<SecureStoreCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_backupexclusion(slots_only<BackupExclusionCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_httptransporthook(slots_only<HttpTransportHookCallbackTable>());
  }
};

// Handles 1, 3, 5 ... in order.
Bytes handles(int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    const auto handle = be64(static_cast<std::uint64_t>(2 * i + 1));
    out.insert(out.end(), handle.begin(), handle.end());
  }
  return out;
}
std::vector<std::uint64_t> first_handles(int count) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint64_t>(2 * i + 1));
  return out;
}
std::vector<std::uint64_t> sorted(std::vector<std::uint64_t> handles) {
  std::sort(handles.begin(), handles.end());
  return handles;
}

TEST_F(PortBundles, ScreenPortsTakeTheirProxiesAndGiveThemBackOnFailure) {
  {
    const auto ports = lift<gen::ScreenPorts>(bytes({handles(3), {1}, be64(7)}));
    ASSERT_TRUE(ports) << ports.error().display();
    ASSERT_TRUE(ports->permissions.has_value());
    EXPECT_EQ((*ports->permissions)->boundary_foreign_handle(), std::optional<std::uint64_t>(1001));
    EXPECT_TRUE(shell.freed.empty());
  }
  EXPECT_EQ(sorted(shell.freed), (std::vector<std::uint64_t>{1, 3, 5, 7})) << "the bundle held one reference each";
  shell.freed.clear();
  EXPECT_EQ(lift<gen::ScreenPorts>(bytes({handles(3), {0}}))->permissions, std::nullopt);
  shell.freed.clear();
  EXPECT_EQ(lift_failure<gen::ScreenPorts>(bytes({handles(3), {2}})), "unexpected tag byte for Option");
  EXPECT_EQ(sorted(shell.freed), first_handles(3)) << "the three proxies taken, once each";
}

TEST_F(PortBundles, SettingsPortsReadElevenHandlesAndReleaseWhatTheyTook) {
  // Every optional port absent: six handles, a 0, two handles and two 0s.
  const Bytes bare = bytes({handles(6), {0}, be64(13), be64(15), {0}, {0}});
  ASSERT_EQ(bare.size(), 67u);
  {
    const auto ports = lift<gen::SettingsPorts>(bare);
    ASSERT_TRUE(ports) << ports.error().display();
    EXPECT_EQ(ports->updater, std::nullopt);
    EXPECT_EQ(ports->reliability, std::nullopt);
    EXPECT_EQ(ports->installer, std::nullopt);
  }
  EXPECT_EQ(sorted(shell.freed), (std::vector<std::uint64_t>{1, 3, 5, 7, 9, 11, 13, 15}));

  struct Row {
    const char* what;
    Bytes buffer;
    std::string failure;
    std::vector<std::uint64_t> released;
  };
  const std::vector<Row> rows{
      {"the updater's tag 2", bytes({handles(6), {2}}), "unexpected tag byte for Option", first_handles(6)},
      {"cut inside the fourth handle", bytes({handles(3), {0, 0, 0}}), "not enough bytes remaining in buffer (3 < 8)",
       first_handles(3)},
      {"a byte left over",
       bytes({bare, {0}}),
       "junk data left in buffer after lifting (count: 1)",
       {1, 3, 5, 7, 9, 11, 13, 15}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    shell.freed.clear();
    EXPECT_EQ(lift_failure<gen::SettingsPorts>(row.buffer), row.failure);
    EXPECT_EQ(sorted(shell.freed), row.released);
  }
}

TEST_F(PortBundles, ReliabilitySetupWithNothingOptional) {
  const Bytes bare = bytes({{0, 0, 0}, be64(12), be64(5), {0}});
  {
    const auto setup = lift<gen::ReliabilitySetup>(bare);
    ASSERT_TRUE(setup) << setup.error().display();
    EXPECT_EQ(setup->short_version, std::nullopt);
    EXPECT_EQ(setup->os_major, 12);
    EXPECT_EQ(setup->detail, std::nullopt);
  }
  EXPECT_EQ(shell.freed, std::vector<std::uint64_t>{5});
  shell.freed.clear();
  const Bytes full = bytes({{1},
                            testing::text("1.2"),
                            {1},
                            testing::text("7"),
                            {1},
                            testing::text("beta"),
                            be64(14),
                            be64(5),
                            {1},
                            be64(9)});
  const auto setup = lift<gen::ReliabilitySetup>(full);
  ASSERT_TRUE(setup) << setup.error().display();
  EXPECT_EQ(setup->channel, std::optional<std::string>("beta"));
  ASSERT_TRUE(setup->detail.has_value());
  shell.freed.clear();
  EXPECT_EQ(lift_failure<gen::ReliabilitySetup>(bytes({{0, 0, 0}, be64(12), be64(5), {3}})),
            "unexpected tag byte for Option");
  EXPECT_EQ(shell.freed, std::vector<std::uint64_t>{5}) << "the inputs port read before the bad tag";
}

TEST_F(PortBundles, TestClockModeTakesTheCoresClockBack) {
  auto clock = std::make_shared<Clock>();
  const auto handle = Converter<std::shared_ptr<harness::TestClockObject>>::lower(clock);
  ASSERT_EQ(handle % 2, 0u);
  const auto mode = lift<gen::TestClockMode>(bytes({{0, 0, 0, 3}, be64(handle)}));
  ASSERT_TRUE(mode) << mode.error().display();
  EXPECT_EQ(std::get<gen::TestClockMode::manual>(mode->value).clock, clock) << "the very object, no proxy";
  EXPECT_EQ(lift<gen::TestClockMode>({0, 0, 0, 2})->value.index(), 1u);
  EXPECT_EQ(lift_failure<gen::TestClockMode>({0, 0, 0, 4}), "Invalid TestClockMode enum value: 4");
}

TEST_F(PortBundles, MicCaptureSendsTheDrainAsATagAndAHandle) {
  auto microphone = Converter<std::shared_ptr<gen::MicCapture>>::lift(21);
  microphone->close(std::nullopt);
  EXPECT_EQ(shell.buffers.back(), Bytes{0});

  auto drain = std::make_shared<ports::CaptureDrain>(audio::capture::CaptureDrain(nullptr));
  microphone->close(drain);
  const Bytes sent = shell.buffers.back();
  ASSERT_EQ(sent.size(), 9u);
  EXPECT_EQ(sent[0], 1);
  std::uint64_t handle = 0;
  for (int i = 1; i < 9; ++i) handle = handle << 8 | sent[i];
  EXPECT_EQ(handle % 2, 0u);
  EXPECT_EQ(drain.use_count(), 2) << "the shell holds one reference until it frees the handle";
  CoreCallStatus status{};
  velunor_ffi_fn_free_capturedrain(handle, &status);
  EXPECT_EQ(drain.use_count(), 1);

  EXPECT_EQ(microphone->prepare("usb"), std::nullopt) << "the byte 0 is no failure";
  EXPECT_EQ(shell.buffers.back(), testing::text_bytes("usb"));
}

TEST_F(PortBundles, RecordingKeysFinishedWithoutAKeyIsTheByteZero) {
  auto keys = Converter<std::shared_ptr<gen::RecordingKeys>>::lift(23);
  keys->finished(std::nullopt);
  EXPECT_EQ(shell.buffers.back(), Bytes{0});
  keys->finished(protocol::generated::ReliabilityHotkeyKey::f2);
  EXPECT_EQ(shell.buffers.back(), (Bytes{1, 0, 0, 0, 14}));
  auto sink = std::make_shared<Sink>();
  keys->listen(sink);
  ASSERT_EQ(shell.handles.size(), 1u);
  EXPECT_EQ(shell.handles[0] % 2, 0u);
  CoreCallStatus status{};
  velunor_ffi_fn_free_keyrecordingsink(shell.handles[0], &status);
  EXPECT_EQ(sink.use_count(), 1);
}

TEST_F(PortBundles, ResendingACodePassesAFreshHandleOfTheShellsChallenge) {
  auto provider = Converter<std::shared_ptr<gen::IdentityProvider>>::lift(31);
  auto held = Converter<std::shared_ptr<gen::IdentityChallenge>>::lift(41);
  auto [sender, receiver] = async::oneshot::channel<ports::DoneReply::Value>();
  auto reply = std::make_shared<ports::DoneReply>(std::move(sender));
  provider->resend_email_code(held, reply);
  ASSERT_EQ(shell.handles.size(), 2u);
  EXPECT_EQ(shell.handles[0], 1001u) << "slot 1 of the challenge's table made it";
  EXPECT_EQ(shell.handles[1] % 2, 0u) << "the reply is the core's object";
  EXPECT_TRUE(shell.freed.empty()) << "the core keeps its own challenge";
  held.reset();
  EXPECT_EQ(shell.freed, std::vector<std::uint64_t>{41});
  CoreCallStatus status{};
  velunor_ffi_fn_free_donereply(shell.handles[1], &status);
  EXPECT_EQ(reply.use_count(), 1);
}

TEST_F(PortBundles, SessionPortsEndAfterTheEleventhHandleWithoutReliability) {
  {
    const auto ports = lift<gen::SessionPorts>(bytes({handles(11), {0}}));
    ASSERT_TRUE(ports) << ports.error().display();
    EXPECT_EQ(ports->reliability, std::nullopt);
    EXPECT_TRUE(shell.freed.empty());
  }
  EXPECT_EQ(sorted(shell.freed), first_handles(11));

  struct Row {
    const char* what;
    Bytes buffer;
    std::string failure;
    std::vector<std::uint64_t> released;
  };
  const Bytes reliability = bytes({{0, 0, 0}, be64(12), be64(23), {0}});
  const std::vector<Row> rows{
      {"cut after the fifth handle", handles(5), "not enough bytes remaining in buffer (0 < 8)", first_handles(5)},
      {"the reliability tag 2", bytes({handles(11), {2}}), "unexpected tag byte for Option", first_handles(11)},
      {"reliability cut short", bytes({handles(11), {1}, {0, 0, 0}, be64(12)}),
       "not enough bytes remaining in buffer (0 < 8)", first_handles(11)},
      {"a byte after the reliability", bytes({handles(11), {1}, reliability, {0}}),
       "junk data left in buffer after lifting (count: 1)", first_handles(12)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    shell.freed.clear();
    EXPECT_EQ(lift_failure<gen::SessionPorts>(row.buffer), row.failure);
    EXPECT_EQ(sorted(shell.freed), row.released);
  }
  shell.freed.clear();
  {
    const auto ports = lift<gen::SessionPorts>(bytes({handles(11), {1}, reliability}));
    ASSERT_TRUE(ports) << ports.error().display();
    ASSERT_TRUE(ports->reliability.has_value());
    EXPECT_EQ(ports->reliability->os_major, 12);
  }
  EXPECT_EQ(sorted(shell.freed), first_handles(12));
}

Bytes config(const std::string& version, const Bytes& testing_block = {0}) {
  return bytes({{0},
                testing::text(version),
                testing::text("/caches"),
                testing::text("com.example.app"),
                {0, 0, 0, 1},
                testing_block,
                {0},
                {0},
                {0, 0, 0, 0},
                {0},
                {0}});
}

TEST_F(PortBundles, ACoreConfigWithoutItsOptionalFields) {
  const auto read = lift<gen::CoreConfig>(config("1.2.3"));
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->origin, std::nullopt);
  EXPECT_EQ(read->agent_version.text(), "1.2.3");
  EXPECT_EQ(read->caches_directory, "/caches");
  EXPECT_EQ(read->testing, std::nullopt);
  EXPECT_EQ(read->application_support_directory, std::nullopt);
  EXPECT_EQ(read->live_tap, std::nullopt);
  EXPECT_EQ(read->links, gen::CoreLinks{});
  EXPECT_EQ(read->service_authority, std::nullopt);
  EXPECT_EQ(read->build, std::nullopt);

  const auto refused = lift<gen::CoreConfig>(config("1.2"));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with(
      "Lifting custom type `velunor::protocol::generated::AgentVersion` from FFI type `std::string`"))
      << refused.error().display();
  EXPECT_EQ(lift_failure<gen::CoreConfig>(bytes({config("1.2.3"), {0}})),
            "junk data left in buffer after lifting (count: 1)");
  Bytes platform = config("1.2.3");
  platform[1 + 9 + 11 + 19 + 3] = 4;
  EXPECT_EQ(lift_failure<gen::CoreConfig>(platform), "Invalid CopyPlatform enum value: 4");
}

TEST_F(PortBundles, TheTestBlockReleasesWhatItTookOnAFailure) {
  auto clock = std::make_shared<Clock>();
  const auto clock_handle = Converter<std::shared_ptr<harness::TestClockObject>>::lower(clock);
  const Bytes block = bytes({{0x1F, 0x90}, {1, 0, 0, 0, 3}, be64(clock_handle), {0}, {1}, be64(5), {1}, be64(61)});
  // The transport hook present, then a bad tag for the wall clock.
  const auto refused = lift<gen::CoreConfig>(config("1.2.3", bytes({{1}, block, {2}})));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "unexpected tag byte for Option");
  EXPECT_EQ(clock.use_count(), 1) << "the clock read first was released";
  EXPECT_EQ(shell.freed, std::vector<std::uint64_t>{61}) << "and the hook's proxy";

  const auto again = Converter<std::shared_ptr<harness::TestClockObject>>::lower(clock);
  shell.freed.clear();
  const auto read = lift<gen::CoreConfig>(
      config("1.2.3", bytes({{1}, {0x1F, 0x90}, {1, 0, 0, 0, 3}, be64(again), {0}, {1}, be64(5), {0}, {0}, {0}})));
  ASSERT_TRUE(read) << read.error().display();
  ASSERT_TRUE(read->testing.has_value());
  EXPECT_EQ(read->testing->loopback_port, 8080);
  EXPECT_EQ(read->testing->proof_timestamp, std::optional<std::int64_t>(5));
  EXPECT_EQ(std::get<gen::TestClockMode::manual>(read->testing->clock->value).clock, clock);
}

TEST_F(PortBundles, PlatformPortsCarryTheSessionAndScreenBundles) {
  {
    const auto ports = lift<gen::PlatformPorts>(bytes({handles(4), {0}, {1}, be64(51), be64(53), be64(55), {0}}));
    ASSERT_TRUE(ports) << ports.error().display();
    EXPECT_EQ(ports->session, std::nullopt);
    ASSERT_TRUE(ports->screens.has_value());
  }
  EXPECT_EQ(sorted(shell.freed), (std::vector<std::uint64_t>{1, 3, 5, 7, 51, 53, 55}));
  shell.freed.clear();
  EXPECT_EQ(lift_failure<gen::PlatformPorts>(bytes({handles(4), {1}, handles(11), {3}})),
            "unexpected tag byte for Option");
  EXPECT_EQ(sorted(shell.freed), (std::vector<std::uint64_t>{1, 1, 3, 3, 5, 5, 7, 7, 9, 11, 13, 15, 17, 19, 21}));
}

}  // namespace velunor::ffi::port_bundles
