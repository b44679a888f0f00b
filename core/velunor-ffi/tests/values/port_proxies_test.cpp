// The core's proxies of the shell's ports, against answers no well-behaved
// shell half gives: the test plays the shell through the C header with its
// own tables, registered by the real registration exports, and scripts the
// status, the error buffer and the result of the next call.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "values/scripted_shell.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/callback.hpp"
#include "velunor/ffi/generated/client_ports_converters.hpp"
#include "velunor/ffi/generated/preference_ports_converters.hpp"
#include "velunor/ffi/generated/screen_ports_converters.hpp"
#include "velunor/ffi/generated/port_failure_converters.hpp"
#include "velunor/ffi/generated/session_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace velunor::ffi {
namespace {

namespace gen = generated;
using client::identity::KeyFailure;
using client::identity::SecureStoreFailure;
using testing::Bytes;
using testing::received;
using testing::shell_buffer;
using testing::text_bytes;

using namespace testing::scripted;

std::uint64_t slot_clone(std::uint64_t handle) { return handle + 2; }

const SecureStoreCallbackTable secure_store{
    slot_free,
    slot_clone,
    [](std::uint64_t, std::uint32_t limit, CoreBuffer* result, CoreCallStatus* status) {
      script.sent.push_back({static_cast<std::uint8_t>(limit >> 8), static_cast<std::uint8_t>(limit)});
      answer_buffer(result, status);
    },
    [](std::uint64_t, CoreBuffer bytes, std::int8_t*, CoreCallStatus* status) {
      script.sent.push_back(received(bytes));
      answer_status(status);
    },
    [](std::uint64_t, CoreBuffer bytes, std::int8_t*, CoreCallStatus* status) {
      script.sent.push_back(received(bytes));
      answer_status(status);
    },
    [](std::uint64_t, std::int8_t*, CoreCallStatus* status) { answer_status(status); }};

const KeySignerCallbackTable key_signer{
    slot_free,
    slot_clone,
    byte_of_nothing,
    buffer_of_nothing,
    buffer_of_buffer,
    [](std::uint64_t, CoreBuffer sealed, CoreBuffer message, CoreBuffer* result, CoreCallStatus* status) {
      script.sent.push_back(received(sealed));
      script.sent.push_back(received(message));
      answer_buffer(result, status);
    },
    [](std::uint64_t, CoreBuffer sealed, std::int8_t*, CoreCallStatus* status) {
      script.sent.push_back(received(sealed));
      answer_status(status);
    },
    byte_of_nothing};

const LocalPrefsCallbackTable local_prefs{slot_free, slot_clone, buffer_of_nothing, byte_of_nothing, byte_of_nothing};

const KeyValueStoreCallbackTable key_value_store{
    slot_free,
    slot_clone,
    [](std::uint64_t, CoreBuffer key, std::int8_t* result, CoreCallStatus* status) {
      script.sent.push_back(received(key));
      answer_byte(result, status);
    },
    buffer_of_buffer,
    buffer_of_buffer,
    buffer_of_buffer,
    buffer_of_buffer,
    [](std::uint64_t, CoreBuffer key, std::int8_t value, std::int8_t*, CoreCallStatus* status) {
      script.sent.push_back(received(key));
      script.sent.push_back({static_cast<std::uint8_t>(value)});
      answer_status(status);
    },
    [](std::uint64_t, CoreBuffer key, std::int64_t, std::int8_t*, CoreCallStatus* status) {
      script.sent.push_back(received(key));
      answer_status(status);
    },
    [](std::uint64_t, CoreBuffer key, CoreBuffer value, std::int8_t*, CoreCallStatus* status) {
      script.sent.push_back(received(key));
      script.sent.push_back(received(value));
      answer_status(status);
    },
    [](std::uint64_t, CoreBuffer key, CoreBuffer value, std::int8_t*, CoreCallStatus* status) {
      script.sent.push_back(received(key));
      script.sent.push_back(received(value));
      answer_status(status);
    },
    [](std::uint64_t, CoreBuffer key, std::int8_t*, CoreCallStatus* status) {
      script.sent.push_back(received(key));
      answer_status(status);
    }};

const FormatterCallbackTable formatter{
    slot_free,
    slot_clone,
    [](std::uint64_t, std::int64_t, CoreBuffer* result, CoreCallStatus* status) { answer_buffer(result, status); },
    [](std::uint64_t, std::int64_t, CoreBuffer style, CoreBuffer* result, CoreCallStatus* status) {
      script.sent.push_back(received(style));
      answer_buffer(result, status);
    },
    [](std::uint64_t, std::int64_t, std::int32_t* result, CoreCallStatus* status) {
      *result = script.scalar;
      answer_status(status);
    },
    [](std::uint64_t, std::uint64_t, CoreBuffer* result, CoreCallStatus* status) { answer_buffer(result, status); },
    [](std::uint64_t, CoreBuffer texts, CoreBuffer collation, CoreBuffer* result, CoreCallStatus* status) {
      script.sent.push_back(received(texts));
      script.sent.push_back(received(collation));
      answer_buffer(result, status);
    }};

const ScreenObserverCallbackTable screen_observer{
    slot_free, slot_clone,
    [](std::uint64_t, std::uint64_t, std::int8_t*, CoreCallStatus* status) { answer_status(status); }};

class PortProxies : public ::testing::Test {
 protected:
  void SetUp() override {
    script = Script{};
    velunor_ffi_fn_init_callback_vtable_securestore(&secure_store);
    velunor_ffi_fn_init_callback_vtable_keysigner(&key_signer);
    velunor_ffi_fn_init_callback_vtable_localprefs(&local_prefs);
    velunor_ffi_fn_init_callback_vtable_keyvaluestore(&key_value_store);
    velunor_ffi_fn_init_callback_vtable_formatter(&formatter);
    velunor_ffi_fn_init_callback_vtable_screenobserver(&screen_observer);
  }
  static void answer(std::int8_t code, Bytes error, Bytes result = {}) {
    script.code = code;
    script.error = std::move(error);
    script.answer = std::move(result);
  }
  template <typename Port>
  static std::shared_ptr<Port> proxy(std::uint64_t handle = 1) {
    return Converter<std::shared_ptr<Port>>::lift(handle);
  }
};

TEST_F(PortProxies, SecureStoreLoadTurnsEveryShellFailureIntoAStoreFailure) {
  using Loaded = std::expected<std::optional<std::vector<std::uint8_t>>, SecureStoreFailure>;
  struct Row {
    const char* what;
    std::int8_t code;
    Bytes error;
    Bytes result;
    Loaded expected;
  };
  const std::vector<Row> rows{
      {"no item", 0, {}, {0}, Loaded{std::nullopt}},
      {"an item", 0, {}, {1, 0, 0, 0, 2, 7, 8}, Loaded{std::vector<std::uint8_t>{7, 8}}},
      {"the shell's failure", 2, text_bytes("keychain gone"), {}, std::unexpected(SecureStoreFailure::Storage)},
      {"a declared failure", 1, {0, 0, 0, 5}, {}, std::unexpected(SecureStoreFailure::TooLarge)},
      {"an option tag 2", 0, {}, {2}, std::unexpected(SecureStoreFailure::Storage)},
      {"a case no failure has", 1, {0, 0, 0, 7}, {}, std::unexpected(SecureStoreFailure::Storage)},
      {"a surplus byte", 0, {}, {0, 0}, std::unexpected(SecureStoreFailure::Storage)},
  };
  auto store = proxy<gen::SecureStore>();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    answer(row.code, row.error, row.result);
    script.sent.clear();
    EXPECT_EQ(store->load(4096), row.expected);
    EXPECT_EQ(script.sent, (std::vector<Bytes>{{0x10, 0x00}})) << "the limit crosses as the plain integer";
  }
  answer(2, text_bytes("locked"));
  EXPECT_EQ(store->delete_(), std::unexpected(SecureStoreFailure::Storage));
  answer(1, {0, 0, 0, 3});
  EXPECT_EQ(store->add({1}), std::unexpected(SecureStoreFailure::Duplicate));
  EXPECT_EQ(script.sent.back(), (Bytes{0, 0, 0, 1, 1})) << "a byte string crosses serialised";
}

TEST_F(PortProxies, KeySignerFailuresAreTheDeclaredCaseOrFailed) {
  using Signed = std::expected<std::vector<std::uint8_t>, KeyFailure>;
  struct Row {
    std::int8_t code;
    Bytes error;
    Bytes result;
    Signed expected;
  };
  const std::vector<Row> rows{
      {0, {}, {0, 0, 0, 1, 9}, Signed{std::vector<std::uint8_t>{9}}},
      {1, {0, 0, 0, 2}, {}, std::unexpected(KeyFailure::Locked)},
      {2, text_bytes("enclave"), {}, std::unexpected(KeyFailure::Failed)},
      {1, {0, 0, 0, 2, 0}, {}, std::unexpected(KeyFailure::Failed)},
      {1, {0, 0, 0, 5}, {}, std::unexpected(KeyFailure::Failed)},
  };
  auto signer = proxy<gen::KeySigner>();
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "code " << int{row.code} << ", error size " << row.error.size());
    answer(row.code, row.error, row.result);
    script.sent.clear();
    EXPECT_EQ(signer->sign({1, 2}, {3}), row.expected);
    EXPECT_EQ(script.sent, (std::vector<Bytes>{{0, 0, 0, 2, 1, 2}, {0, 0, 0, 1, 3}}));
  }
  // A sealed key with a byte left over is Failed too.
  answer(0, {}, {0, 0, 0, 1, 5, 0, 0, 0, 1, 4, 0});
  EXPECT_EQ(signer->create().error(), KeyFailure::Failed);
  answer(0, {}, {0, 0, 0, 1, 5, 0, 0, 0, 1, 4});
  const auto created = signer->create();
  ASSERT_TRUE(created);
  EXPECT_EQ(created->sealed.size(), 1u);
  EXPECT_EQ(created->public_key_x963, std::vector<std::uint8_t>{4});
}

TEST_F(PortProxies, ScreenObserverFailuresKeepTheShellsReason) {
  const std::string prefix(error_lift_prefix);
  struct Row {
    std::int8_t code;
    Bytes error;
    std::string reason;
  };
  const std::vector<Row> rows{
      {2, text_bytes("window closed"), "window closed"},
      {7, text_bytes("window closed"), "window closed"},
      {1, {}, prefix + "not enough bytes remaining in buffer (0 < 4)"},
      {1, {0, 0, 0, 1, 0, 0, 0, 0}, ""},
  };
  auto observer = proxy<gen::ScreenObserver>();
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "code " << int{row.code});
    answer(row.code, row.error);
    const auto changed = observer->changed(3);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), (gen::PortFailure{gen::PortFailure::Unexpected{row.reason}}));
  }
  answer(0, {});
  EXPECT_TRUE(observer->changed(4));
}

TEST_F(PortProxies, OptionalAnswersKeepAbsentApartFromEmpty) {
  auto store = proxy<gen::KeyValueStore>();
  answer(0, {}, {0});
  EXPECT_EQ(store->get_text("k"), std::nullopt);
  answer(0, {}, {1, 0, 0, 0, 0});
  EXPECT_EQ(store->get_text("k"), std::optional<std::string>(""));
  EXPECT_EQ(script.sent.back(), text_bytes("k")) << "a text argument crosses as its bytes alone";
  answer(0, {}, {1, 0, 0, 0, 0});
  EXPECT_EQ(store->get_texts("k"), std::optional<std::vector<std::string>>(std::vector<std::string>{}));
  script.sent.clear();
  answer(0, {});
  store->set_texts("k", {});
  EXPECT_EQ(script.sent, (std::vector<Bytes>{text_bytes("k"), {0, 0, 0, 0}}));
  script.sent.clear();
  store->set_bool("k", true);
  EXPECT_EQ(script.sent, (std::vector<Bytes>{text_bytes("k"), {1}}));
}

TEST_F(PortProxies, MethodsWithoutAnErrorStopOnAnythingButAReadableAnswer) {
  auto formatter_proxy = proxy<gen::Formatter>();
  script.scalar = 2026;
  EXPECT_EQ(formatter_proxy->year(1'767'225'600'000), 2026);
  answer(1, {});
  EXPECT_DEATH(formatter_proxy->year(0), "Callback interface method returned unexpected error");

  auto prefs = proxy<gen::LocalPrefs>();
  answer(0, {});
  script.scalar = 1;
  EXPECT_TRUE(prefs->microphone_fallback());
  script.scalar = 2;
  EXPECT_DEATH(prefs->microphone_fallback(), "unexpected byte for Boolean");

  auto store = proxy<gen::KeyValueStore>();
  answer(0, {}, {1, 2});
  EXPECT_DEATH(store->get_bool("k"), "unexpected byte for Boolean");
}

TEST_F(PortProxies, EnumArgumentsCrossAsTheirCaseNumbers) {
  auto formatter_proxy = proxy<gen::Formatter>();
  answer(0, {}, text_bytes("Mon 5 Jan"));
  EXPECT_EQ(formatter_proxy->date(0, features::ports::DateStyle::dayMonthYear), "Mon 5 Jan");
  answer(0, {}, {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0});
  EXPECT_EQ(formatter_proxy->order({"b", "a"}, features::ports::Collation::caseInsensitive),
            (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(script.sent,
            (std::vector<Bytes>{{0, 0, 0, 4}, {0, 0, 0, 2, 0, 0, 0, 1, 'b', 0, 0, 0, 1, 'a'}, {0, 0, 0, 2}}));
}

TEST_F(PortProxies, TheLastReferenceHandsTheShellHandleBackOnce) {
  auto store = proxy<gen::SecureStore>(11);
  auto copy = store;
  store.reset();
  EXPECT_TRUE(script.freed.empty());
  EXPECT_EQ(copy->boundary_foreign_handle(), std::optional<std::uint64_t>(13)) << "slot 1 makes the handle passed on";
  copy.reset();
  EXPECT_EQ(script.freed, std::vector<std::uint64_t>{11});
}

}  // namespace
}  // namespace velunor::ffi
