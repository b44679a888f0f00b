// The port bundles of the setup, microphone inputs, bar and keyboard
// screens, read from the buffer the shell hands over: each field an
// interface handle (odd: a new proxy, even: the core's own object), an
// optional one a tag before it; a bundle that cannot be read releases every
// port it took. The test plays the shell through the C header: tables that
// count slot 0, registered by the real registration exports. Also the test
// hook's nonfatal send.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "values/scripted_shell.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/generated/bar_ports_converters.hpp"
#include "velunor/ffi/generated/http_hook_converters.hpp"
#include "velunor/ffi/generated/keyboard_screen_ports_converters.hpp"
#include "velunor/ffi/generated/microphone_ports_converters.hpp"
#include "velunor/ffi/generated/port_failure_converters.hpp"
#include "velunor/ffi/generated/session_ports_converters.hpp"
#include "velunor/ffi/generated/setup_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace velunor::ffi {
namespace screen_port_bundles_test {

namespace gen = generated;
using testing::Bytes;
using testing::bytes;
using testing::lift;
using testing::lift_failure;
using testing::shell_buffer;

std::vector<std::uint64_t> freed;
void slot_free(std::uint64_t handle) { freed.push_back(handle); }
std::uint64_t slot_clone(std::uint64_t handle) { return handle + 1000; }

// A table whose methods are never called: slots 0 and 1 only.
template <typename Table>
const Table* housekeeping_table() {
  return testing::slots_only<Table, slot_free, slot_clone>();
}

Bytes be64(std::uint64_t value) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  return out;
}
Bytes handles(std::initializer_list<std::uint64_t> values) {
  Bytes out;
  for (const auto value : values) {
    const auto bytes = be64(value);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}
std::vector<std::uint64_t> sorted(std::vector<std::uint64_t> values) {
  std::sort(values.begin(), values.end());
  return values;
}

// The core's own setup values, as its device preferences implement them.
class CoreSetupLocal final : public gen::SetupLocal {
 public:
  features::generated::SetupLocalValues read() override { return values; }
  void write(const features::generated::SetupLocalChange&) override { ++writes; }

  features::generated::SetupLocalValues values{};
  int writes = 0;
};

class ScreenPortBundles : public ::testing::Test {
 protected:
  void SetUp() override {
    freed.clear();
    velunor_ffi_fn_init_callback_vtable_identityprovider(housekeeping_table<IdentityProviderCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_setuplocal(housekeeping_table<SetupLocalCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_setupsignals(housekeeping_table<SetupSignalsCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_platformsettings(housekeeping_table<PlatformSettingsCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_thisdevicefacts(housekeeping_table<ThisDeviceFactsCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_microphonepermission(housekeeping_table<MicrophonePermissionCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_setuphotkey(housekeeping_table<SetupHotkeyCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_microphoneinputs(housekeeping_table<MicrophoneInputsCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_levelmeter(housekeeping_table<LevelMeterCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_microphonechoice(housekeeping_table<MicrophoneChoiceCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_levelobserver(housekeeping_table<LevelObserverCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_barchoices(housekeeping_table<BarChoicesCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_barsoundplayer(housekeeping_table<BarSoundPlayerCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_keyboardchoices(housekeeping_table<KeyboardChoicesCallbackTable>());
    velunor_ffi_fn_init_callback_vtable_keyboardpresses(housekeeping_table<KeyboardPressesCallbackTable>());
  }
};

TEST_F(ScreenPortBundles, ASetupBundleWithEveryOptionAbsentIsSixHandlesAndSixZeroBytes) {
  const auto buffer = bytes({handles({1, 3, 5, 7, 9, 11}), Bytes(6, 0)});
  ASSERT_EQ(buffer.size(), 6u * 8u + 6u);
  {
    const auto ports = lift<gen::SetupScreenPorts>(buffer);
    ASSERT_TRUE(ports) << ports.error().display();
    EXPECT_EQ(ports->this_device->boundary_foreign_handle(), 1009u) << "the fifth field is the device facts";
    EXPECT_FALSE(ports->rows || ports->hotkey || ports->keys || ports->keyboard || ports->trust || ports->reliability);
    EXPECT_TRUE(freed.empty());
  }
  EXPECT_EQ(sorted(freed), (std::vector<std::uint64_t>{1, 3, 5, 7, 9, 11})) << "each proxy freed its handle once";
}

TEST_F(ScreenPortBundles, ASetupLocalOfTheCoresOwnIsCalledWithoutCrossing) {
  const auto own = std::make_shared<CoreSetupLocal>();
  const auto even = Converter<std::shared_ptr<gen::SetupLocal>>::lower(own);
  ASSERT_EQ(even % 2, 0u);
  // The hold key's registration is present this time.
  const auto ports =
      lift<gen::SetupScreenPorts>(bytes({handles({1, even, 5, 7, 9, 11}), {0, 1}, be64(13), Bytes(4, 0)}));
  ASSERT_TRUE(ports) << ports.error().display();
  EXPECT_EQ(ports->local, own) << "the very object, no proxy";
  ports->local->write(features::generated::SetupLocalChange{features::generated::SetupLocalChange::privacySeen{}});
  EXPECT_EQ(own->writes, 1);
  ASSERT_TRUE(ports->hotkey);
  EXPECT_EQ((*ports->hotkey)->boundary_foreign_handle(), 1013u);
}

TEST_F(ScreenPortBundles, ABundleThatCannotBeReadReleasesEveryPortItTook) {
  struct Case {
    const char* what;
    Bytes buffer;
    std::string failure;
    std::vector<std::uint64_t> freed;
  };
  const std::vector<Case> cases{
      {"microphone inputs one byte short",
       bytes({handles({1, 3, 5, 7}), Bytes(7, 0)}),
       "not enough bytes remaining in buffer (7 < 8)",
       {1, 3, 5, 7}},
      {"microphone inputs with a byte too many",
       bytes({handles({1, 3, 5, 7, 9}), {0}}),
       "junk data left in buffer after lifting (count: 1)",
       {1, 3, 5, 7, 9}},
      {"setup with a bad option tag",
       bytes({handles({1, 3, 5, 7, 9, 11}), {0, 0, 2}}),
       "unexpected tag byte for Option",
       {1, 3, 5, 7, 9, 11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freed.clear();
    const auto failure = c.what[0] == 'm' ? lift_failure<gen::MicrophoneInputsPorts>(c.buffer)
                                          : lift_failure<gen::SetupScreenPorts>(c.buffer);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(sorted(freed), c.freed);
  }
}

TEST_F(ScreenPortBundles, TheBarAndKeyboardBundlesReadInTheirOrder) {
  const auto bar = lift<gen::BarScreenPorts>(handles({1, 3, 5, 7}));
  ASSERT_TRUE(bar) << bar.error().display();
  EXPECT_EQ(bar->sounds->boundary_foreign_handle(), 1003u);
  EXPECT_EQ(bar->platform_settings->boundary_foreign_handle(), 1007u);
  const auto keyboard = lift<gen::KeyboardScreenPorts>(handles({21, 23, 25}));
  ASSERT_TRUE(keyboard) << keyboard.error().display();
  EXPECT_EQ(keyboard->presses->boundary_foreign_handle(), 1025u);
}

// The test hook answers through its reply; a failure to take a request is
// returned to the caller, and the process goes on.
struct Request final : harness::HttpRequestObject {
  std::string method() override { return "GET"; }
  std::string path() override { return "/"; }
  std::string target() override { return "/"; }
  std::optional<std::string> header(std::string) override { return std::nullopt; }
  std::vector<std::uint8_t> body() override { return {}; }
  AsyncWork<std::expected<harness::HttpAnswer, client::error::ClientError>> forward() override {
    throw std::logic_error("not forwarded");
  }
};
struct Reply final : gen::HttpReply {
  void finish(const harness::HttpAnswer&) override {}
  void fail(const client::error::TransportFailure&) override {}
  void fail_protocol_violation() override {}
  bool is_cancelled() override { return false; }
};

std::string hook_failure;
void hook_send(std::uint64_t, std::uint64_t request, std::uint64_t reply, std::int8_t*, CoreCallStatus* status) {
  CoreCallStatus ignored{};
  velunor_ffi_fn_free_httprequest(request, &ignored);
  velunor_ffi_fn_free_httpreply(reply, &ignored);
  if (hook_failure.empty()) return;
  status->code = 2;
  status->error_buf = shell_buffer(testing::text_bytes(hook_failure));
}
const HttpTransportHookCallbackTable hook_table{slot_free, slot_clone, hook_send};

TEST_F(ScreenPortBundles, AHookThatCannotTakeARequestSaysSoAndTheProcessGoesOn) {
  velunor_ffi_fn_init_callback_vtable_httptransporthook(&hook_table);
  const auto hook = Converter<std::shared_ptr<gen::HttpTransportHook>>::lift(31);
  auto request = std::make_shared<Request>();
  auto reply = std::make_shared<Reply>();
  hook_failure = "hook closed";
  const auto refused = hook->send(request, reply);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (gen::PortFailure{gen::PortFailure::Unexpected{"hook closed"}}));
  hook_failure.clear();
  EXPECT_TRUE(hook->send(request, reply));
  EXPECT_EQ(request.use_count(), 1) << "the shell released each reference it was handed";
  EXPECT_EQ(reply.use_count(), 1);
}

}  // namespace screen_port_bundles_test
}  // namespace velunor::ffi
