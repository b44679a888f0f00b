// The setup ports as the core reaches them through the shell's tables, with
// bytes the core would never send: a Boolean that is neither 0 nor 1, a key
// beyond the last, a name that is not UTF-8; and the bundle of setup ports
// as it crosses, with every optional port absent and with every one present.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VelunorCore/boundary_runtime.hpp"
#include "VelunorCore/generated/setup_ports_converters.hpp"
#include "VelunorCore/generated/setup_screen_converters.hpp"
#include "held_ports.hpp"
#include "screens/caught_entries.hpp"
#include "screens/setup_fixture.hpp"
#include "test_buffers.hpp"

namespace VelunorCore::testing::screens::setup_tables {
namespace {

struct SetupTables : ScreenCore {
  ~SetupTables() override {
    // What the ports queued to main runs before they go.
    main.run([] {});
  }

  MainThread main;
  std::shared_ptr<CallLog> log = screens.log;
  std::shared_ptr<MainSetupHotkey> hotkey = std::make_shared<MainSetupHotkey>(main.queue, log);
  std::shared_ptr<MainSetupKeys> keys = std::make_shared<MainSetupKeys>(main.queue, log);
  std::shared_ptr<FixedDeviceFacts> facts = std::make_shared<FixedDeviceFacts>();
};

// Any byte but 0 is true, as the shell's slot reads it.
TEST_F(SetupTables, ASessionByteOtherThanZeroIsReadAsActive) {
  const auto& table = setupHotkeyTable();
  const auto handle = lowered<SetupHotkey>(hotkey);
  const struct {
    std::int8_t byte;
    const char* told;
  } cases[] = {{0, "sessionChanged 0"}, {1, "sessionChanged 1"}, {2, "sessionChanged 1"}, {-1, "sessionChanged 1"}};
  for (const auto& c : cases) {
    SlotStatus status;
    table.session_changed(handle, c.byte, nullptr, &status.status);
    EXPECT_EQ(status.status.code, 0) << status.message();
    EXPECT_EQ(log->methods().back(), c.told) << int{c.byte};
  }
  for (const auto& call : log->calls()) EXPECT_EQ(call.thread, main.id());
  table.free(handle);
}

// A key beyond the 32 answers code 2 and the shell's key watch hears
// nothing; the last key reaches it.
TEST_F(SetupTables, AKeyBeyondTheLastIsRefusedBeforeItReachesTheShell) {
  const auto& table = setupKeysTable();
  const auto handle = lowered<SetupKeys>(keys);
  const struct {
    std::int32_t key;
    int code;
  } cases[] = {{33, 2}, {0, 2}, {32, 0}};
  for (const auto& c : cases) {
    SlotStatus status;
    table.select(handle, coreBytes(Bytes{0, 0, 0, static_cast<std::uint8_t>(c.key)}), nullptr, &status.status);
    EXPECT_EQ(status.status.code, c.code) << c.key;
    if (c.code == 2) {
      EXPECT_FALSE(status.message().empty()) << c.key;
    }
  }
  // The selection is queued to main; once main has run what was queued,
  // only the last key arrived.
  main.run([] {});
  EXPECT_EQ(log->methods(), std::vector<std::string>{"select 32"});
  EXPECT_EQ(main.run([&] { return keys->selected(); }), HoldKey::f20);
  table.free(handle);
}

// The name is read as UTF-8 with each malformed sequence repaired, and the
// shell describes the repaired text; the answer is that device's record.
TEST_F(SetupTables, ANameThatIsNotUtf8IsDescribedRepaired) {
  const auto& table = thisDeviceFactsTable();
  const auto handle = lowered<ThisDeviceFacts>(facts);
  const struct {
    const char* what;
    Bytes name;
    std::string described;
  } cases[] = {
      {"plain", Bytes{'D', 'e', 's', 'k'}, "Desk"},
      {"a stray continuation byte", Bytes{'D', 0x80, 'k'}, "D\xEF\xBF\xBDk"},
      {"a sequence cut short", Bytes{'D', 0xE2, 0x82}, "D\xEF\xBF\xBD"},
      {"an overlong slash", Bytes{0xC0, 0xAF}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"nothing", Bytes{}, ""},
  };
  for (const auto& c : cases) {
    SlotStatus status;
    CoreBuffer answer{0, 0, nullptr};
    table.describe(handle, coreBytes(c.name), &answer, &status.status);
    ASSERT_EQ(status.status.code, 0) << c.what << ": " << status.message();
    BoundaryWriter expected;
    BoundaryConverter<ThisDevice>::write(ThisDevice{c.described, std::nullopt, std::nullopt}, expected);
    EXPECT_EQ(taken(answer), expected.bytes()) << c.what;
  }
  table.free(handle);
}

std::uint64_t handleAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  BoundaryReader in(std::span<const std::uint8_t>(bytes).subspan(at, 8));
  return in.readInt<std::uint64_t>();
}

// Every table of the shell objects a setup bundle may carry.
std::vector<std::size_t> setupPortsHeld() {
  return {held<IdentityProvider>(), held<SetupLocal>(),           held<SetupSignals>(),     held<PlatformSettings>(),
          held<ThisDeviceFacts>(),  held<MicrophonePermission>(), held<SetupHotkey>(),      held<SetupKeys>(),
          held<KeyboardReadings>(), held<TrustPrompt>(),          held<ReliabilitySwitch>()};
}

struct SetupBundle : ServedSetup {};

// Without the rows and the five optional ports: six handles, the core's own
// setup values among them as an even clone, then six zero tags.
TEST_F(SetupBundle, WithoutTheOptionalPortsTheBundleIsSixHandlesAndSixAbsentTags) {
  const auto before = setupPortsHeld();
  auto bundle = ports();
  bundle.hotkey.reset();
  bundle.keys.reset();
  bundle.keyboard.reset();
  bundle.trust.reset();
  BoundaryWriter out;
  BoundaryConverter<SetupScreenPorts>::write(bundle, out);
  const auto bytes = out.bytes();
  ASSERT_EQ(bytes.size(), 6U * 8 + 6);
  for (std::size_t at = 48; at < 54; ++at) EXPECT_EQ(bytes[at], 0) << at;
  const auto local = handleAt(bytes, 8);
  EXPECT_EQ(local % 2, 0U) << "the core's own setup values";
  for (const std::size_t at : {0U, 16U, 24U, 32U, 40U}) EXPECT_EQ(handleAt(bytes, at) % 2, 1U) << at;
  auto during = setupPortsHeld();
  EXPECT_EQ(during[1], before[1]) << "nothing entered the setup values' table";
  for (const std::size_t i : {0U, 2U, 3U, 4U, 5U}) EXPECT_EQ(during[i], before[i] + 1) << i;

  // Read back, each shell object leaves its table; the clone is given back.
  BoundaryReader in(bytes);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<IdentityProvider>>::read(in), bundle.identity);
  EXPECT_TRUE(std::dynamic_pointer_cast<SetupLocalImpl>(BoundaryConverter<std::shared_ptr<SetupLocal>>::read(in)));
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<SetupSignals>>::read(in), bundle.signals);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<PlatformSettings>>::read(in), bundle.platformSettings);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<ThisDeviceFacts>>::read(in), bundle.thisDevice);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<MicrophonePermission>>::read(in), bundle.microphone);
  EXPECT_EQ(setupPortsHeld(), before);
}

// With the rows and every optional port: the rows screen as a clone of its
// core handle, each port behind a present tag, and each shell table holding
// one more until the core lets the screen go.
TEST_F(SetupBundle, WithEveryOptionalPortEachIsATagAndAHandle) {
  const auto core = served();
  ASSERT_TRUE(core);
  auto rows = core->microphoneInputsScreen(MicrophoneInputsHost::setup, screens.microphone());
  ASSERT_TRUE(rows);
  auto bundle = ports();
  bundle.rows = *rows;
  bundle.reliability = std::make_shared<RecordingReliabilitySwitch>(log);
  const auto before = setupPortsHeld();

  BoundaryWriter out;
  BoundaryConverter<SetupScreenPorts>::write(bundle, out);
  const auto bytes = out.bytes();
  ASSERT_EQ(bytes.size(), 6U * 8 + 6 * 9);
  for (std::size_t tag = 48; tag < bytes.size(); tag += 9) {
    EXPECT_EQ(bytes[tag], 1) << tag;
    EXPECT_EQ(handleAt(bytes, tag + 1) % 2, tag == 48 ? 0U : 1U) << "the rows are the core's, the rest the shell's";
  }
  const auto during = setupPortsHeld();
  for (std::size_t i = 6; i < during.size(); ++i) EXPECT_EQ(during[i], before[i] + 1) << i;
  // Given back as the core would when it drops them.
  BoundaryConverter<std::shared_ptr<IdentityProvider>>::handleMap().remove(handleAt(bytes, 0));
  BoundaryConverter<std::shared_ptr<SetupSignals>>::handleMap().remove(handleAt(bytes, 16));
  BoundaryConverter<std::shared_ptr<PlatformSettings>>::handleMap().remove(handleAt(bytes, 24));
  BoundaryConverter<std::shared_ptr<ThisDeviceFacts>>::handleMap().remove(handleAt(bytes, 32));
  BoundaryConverter<std::shared_ptr<MicrophonePermission>>::handleMap().remove(handleAt(bytes, 40));
  CoreCallStatus freed{};
  velunor_ffi_fn_free_setuplocal(handleAt(bytes, 8), &freed);
  velunor_ffi_fn_free_microphoneinputsscreen(handleAt(bytes, 49), &freed);
  BoundaryConverter<std::shared_ptr<SetupHotkey>>::handleMap().remove(handleAt(bytes, 58));
  BoundaryConverter<std::shared_ptr<SetupKeys>>::handleMap().remove(handleAt(bytes, 67));
  BoundaryConverter<std::shared_ptr<KeyboardReadings>>::handleMap().remove(handleAt(bytes, 76));
  BoundaryConverter<std::shared_ptr<TrustPrompt>>::handleMap().remove(handleAt(bytes, 85));
  BoundaryConverter<std::shared_ptr<ReliabilitySwitch>>::handleMap().remove(handleAt(bytes, 94));
  EXPECT_EQ(setupPortsHeld(), before);
}

// Handed to the core, the screen holds every optional port; once the screen
// and the core are gone every table is back where it was.
TEST_F(SetupBundle, EveryTableIsBackOnceTheScreenWithEveryPortAndTheCoreAreGone) {
  const auto before = setupPortsHeld();
  {
    auto core = served();
    ASSERT_TRUE(core);
    auto rows = core->microphoneInputsScreen(MicrophoneInputsHost::setup, screens.microphone());
    ASSERT_TRUE(rows);
    auto bundle = ports();
    bundle.rows = *rows;
    bundle.reliability = std::make_shared<RecordingReliabilitySwitch>(log);
    // The core and the rows hold ports of their own (the identity, the
    // microphone permission).
    const auto made = setupPortsHeld();
    auto screen = core->setupScreen(setupStepsMac(), bundle);
    ASSERT_TRUE(screen);
    const auto during = setupPortsHeld();
    for (std::size_t i = 0; i < during.size(); ++i) {
      // The setup values are the core's own.
      EXPECT_EQ(during[i], made[i] + (i == 1 ? 0 : 1)) << i;
    }
    screen->reset();
    core.reset();
    if (velunor_test_join_cores != nullptr) velunor_test_join_cores();
  }
  EXPECT_TRUE(screens.releases->waitUntil([&] { return setupPortsHeld() == before; }));
}

}  // namespace
}  // namespace VelunorCore::testing::screens::setup_tables
