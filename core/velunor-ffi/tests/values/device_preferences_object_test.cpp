// The device preferences object with the test as the shell: its store, change
// listener and switch note are real C tables registered through the real
// registration exports, the object is made by its exported constructor, and
// every call goes through the C header with a fresh clone of the handle, as
// the shell's wrappers do.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sample_buffers.hpp"
#include "velunor/features/testing/memory_store.hpp"
#include "velunor/ffi/generated/keyboard_screen_ports_converters.hpp"
#include "velunor/ffi/generated/keyboard_screen_converters.hpp"
#include "velunor/ffi/generated/preference_ports_converters.hpp"
#include "velunor/ffi/generated/settings_port_interfaces_converters.hpp"
#include "velunor/ffi/generated/settings_ports_converters.hpp"
#include "velunor/ffi/generated/setup_ports_converters.hpp"
#include "velunor/ffi/generated/setup_screen_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/preferences/changes_bridge.hpp"
#include "velunor/ffi/preferences/note_bridge.hpp"
#include "velunor/ffi/preferences/store_bridge.hpp"

namespace velunor::ffi::preferences {
namespace {

using testing::outcome;
using testing::tag;
using testing::text_of;

namespace gen = generated;
using features::testing::MemoryStore;
using testing::Bytes;
using testing::received;
using testing::shell_buffer;
using Calls = std::vector<std::string>;
using Texts = std::vector<std::string>;

constexpr std::uint64_t store_handle = 1;
constexpr std::uint64_t changes_handle = 3;
constexpr std::uint64_t note_handle = 5;

// What the shell holds and was told.
struct Shell {
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::atomic<int> hold_keys_changed = 0;
  std::atomic<int> bar_changed = 0;
  std::mutex mutex;
  Calls note_calls;
  bool note_holds = false;
  bool note_on = false;
  bool note_accepts = true;
  std::vector<std::uint64_t> freed;
  // The store's next call fails as a broken shell's would.
  bool store_fails = false;
};
Shell* shell = nullptr;

Bytes joined(std::initializer_list<Bytes> groups) { return testing::bytes(groups); }
Bytes text(const std::string& value) {
  return joined({tag(static_cast<std::int32_t>(value.size())), Bytes(value.begin(), value.end())});
}
// A hold key by its number in the key table, from 0.
Bytes key_list(std::initializer_list<std::int32_t> numbers) {
  Bytes out = tag(static_cast<std::int32_t>(numbers.size()));
  for (const auto number : numbers) out = joined({out, tag(number + 1)});
  return out;
}
Bytes some_handle(std::uint64_t handle) {
  Bytes out{1};
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(handle >> shift));
  return out;
}

// The shell's answers, in the layout of optional values.
template <typename T>
CoreBuffer answer(const std::optional<T>& value, Bytes (*write)(const T&)) {
  return shell_buffer(value ? joined({{1}, write(*value)}) : Bytes{0});
}
Bytes bool_bytes(const bool& on) { return {static_cast<std::uint8_t>(on)}; }
Bytes int_bytes(const std::int64_t& number) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(number >> shift));
  return out;
}
Bytes text_bytes(const std::string& value) { return text(value); }
Bytes texts_bytes(const Texts& values) {
  Bytes out = tag(static_cast<std::int32_t>(values.size()));
  for (const auto& value : values) out = joined({out, text(value)});
  return out;
}
Texts texts_of(CoreBuffer buffer) {
  const Bytes bytes = received(buffer);
  auto number = [&](std::size_t at) {
    return static_cast<std::size_t>(bytes[at]) << 24 | static_cast<std::size_t>(bytes[at + 1]) << 16 |
           static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  Texts out(number(0));
  std::size_t at = 4;
  for (auto& value : out) {
    const std::size_t size = number(at);
    value.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + size));
    at += 4 + size;
  }
  return out;
}

// A failure as a broken shell reports it, on the call the test chose.
bool failed(CoreCallStatus* status) {
  if (!shell->store_fails) return false;
  status->code = 2;
  status->error_buf = shell_buffer(testing::text_bytes("defaults gone"));
  return true;
}

void slot_free(std::uint64_t handle) {
  const std::lock_guard lock(shell->mutex);
  shell->freed.push_back(handle);
}
std::uint64_t slot_clone(std::uint64_t handle) { return handle; }

const KeyValueStoreCallbackTable store_table{
    slot_free,
    slot_clone,
    [](std::uint64_t, CoreBuffer key, std::int8_t* result, CoreCallStatus* status) {
      const std::string name = text_of(key);
      if (!failed(status)) *result = shell->store->contains(name) ? 1 : 0;
    },
    [](std::uint64_t, CoreBuffer key, CoreBuffer* result, CoreCallStatus*) {
      *result = answer(shell->store->get_bool(text_of(key)), bool_bytes);
    },
    [](std::uint64_t, CoreBuffer key, CoreBuffer* result, CoreCallStatus*) {
      *result = answer(shell->store->get_int(text_of(key)), int_bytes);
    },
    [](std::uint64_t, CoreBuffer key, CoreBuffer* result, CoreCallStatus*) {
      *result = answer(shell->store->get_text(text_of(key)), text_bytes);
    },
    [](std::uint64_t, CoreBuffer key, CoreBuffer* result, CoreCallStatus*) {
      *result = answer(shell->store->get_texts(text_of(key)), texts_bytes);
    },
    [](std::uint64_t, CoreBuffer key, std::int8_t value, std::int8_t*, CoreCallStatus*) {
      shell->store->set_bool(text_of(key), value != 0);
    },
    [](std::uint64_t, CoreBuffer key, std::int64_t value, std::int8_t*, CoreCallStatus*) {
      shell->store->set_int(text_of(key), value);
    },
    [](std::uint64_t, CoreBuffer key, CoreBuffer value, std::int8_t*, CoreCallStatus*) {
      const std::string name = text_of(key);
      shell->store->set_text(name, text_of(value));
    },
    [](std::uint64_t, CoreBuffer key, CoreBuffer value, std::int8_t*, CoreCallStatus*) {
      const std::string name = text_of(key);
      shell->store->set_texts(name, texts_of(value));
    },
    [](std::uint64_t, CoreBuffer key, std::int8_t*, CoreCallStatus*) { shell->store->remove(text_of(key)); },
};

const PreferenceChangesCallbackTable changes_table{
    slot_free,
    slot_clone,
    [](std::uint64_t, std::int8_t*, CoreCallStatus*) { ++shell->hold_keys_changed; },
    [](std::uint64_t, std::int8_t*, CoreCallStatus*) { ++shell->bar_changed; },
};

void noted(const std::string& call) {
  const std::lock_guard lock(shell->mutex);
  shell->note_calls.push_back(call);
}

const SwitchNoteCallbackTable note_table{
    slot_free,
    slot_clone,
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) {
      noted("kept");
      *result = shell->note_holds ? 1 : 0;
    },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) {
      noted("on");
      *result = shell->note_on ? 1 : 0;
    },
    [](std::uint64_t, std::int8_t on, std::int8_t* result, CoreCallStatus*) {
      noted(on != 0 ? "keep true" : "keep false");
      if (shell->note_accepts) {
        shell->note_holds = true;
        shell->note_on = on != 0;
      }
      *result = shell->note_accepts ? 1 : 0;
    },
};

// The status an export gave: "0", or the code and the error text.

class DevicePreferencesObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = &shell_;
    velunor_ffi_fn_init_callback_vtable_keyvaluestore(&store_table);
    velunor_ffi_fn_init_callback_vtable_preferencechanges(&changes_table);
    velunor_ffi_fn_init_callback_vtable_switchnote(&note_table);
  }
  void TearDown() override {
    for (const auto handle : made_) release(handle);
    shell = nullptr;
  }

  // The object over the shell's store; the listener and the note when asked.
  std::uint64_t make(std::int32_t keys, bool with_changes = true, bool with_note = false) {
    CoreCallStatus status{};
    const auto handle = velunor_ffi_fn_constructor_devicepreferences_new(
        shell_buffer(tag(keys)), store_handle, shell_buffer(with_changes ? some_handle(changes_handle) : Bytes{0}),
        shell_buffer(with_note ? some_handle(note_handle) : Bytes{0}), &status);
    EXPECT_EQ(outcome(status), "0");
    made_.push_back(handle);
    return handle;
  }
  static std::uint64_t fresh(std::uint64_t handle) {
    CoreCallStatus status{};
    return velunor_ffi_fn_clone_devicepreferences(handle, &status);
  }
  static void release(std::uint64_t handle) {
    CoreCallStatus status{};
    velunor_ffi_fn_free_devicepreferences(handle, &status);
  }
  static bool flag(std::uint64_t object, std::int32_t number) {
    CoreCallStatus status{};
    const auto on = velunor_ffi_fn_method_devicepreferences_flag(fresh(object), shell_buffer(tag(number)), &status);
    EXPECT_EQ(outcome(status), "0");
    return on != 0;
  }
  static Bytes hold_keys(std::uint64_t object) {
    CoreCallStatus status{};
    return received(velunor_ffi_fn_method_devicepreferences_hold_keys(fresh(object), &status));
  }

  Shell shell_;
  std::vector<std::uint64_t> made_;
};

constexpr std::int32_t mac = 1;
constexpr std::int32_t iphone = 2;
constexpr std::int32_t sounds_flag = 8;
constexpr std::int32_t diagnostics_flag = 9;
constexpr std::int32_t privacy_seen_flag = 3;
constexpr std::int32_t fn = 0;
constexpr std::int32_t f5 = 16;

TEST_F(DevicePreferencesObjectTest, ThePhoneKeySetWithoutANoteReadsDiagnosticsOffWithoutTheStore) {
  const auto object = make(iphone, true, false);
  shell_.store->put("reliabilityDiagnostics", true);
  EXPECT_FALSE(flag(object, diagnostics_flag));
  EXPECT_EQ(shell_.store->calls(), Calls{});

  const auto noted = make(iphone, false, true);
  shell_.note_on = true;
  EXPECT_TRUE(flag(noted, diagnostics_flag));
  CoreCallStatus status{};
  velunor_ffi_fn_method_devicepreferences_move_to_note(fresh(noted), &status);
  EXPECT_EQ(shell_.note_calls, (Calls{"on", "kept", "keep true"}));
  EXPECT_FALSE(shell_.store->value("reliabilityDiagnostics")) << "handed over to the note";
}

TEST_F(DevicePreferencesObjectTest, HoldKeysWrittenWithARepeatAreStoredOnceAndTellTheListenerOnce) {
  const auto object = make(mac);
  CoreCallStatus status{};
  velunor_ffi_fn_method_devicepreferences_set_hold_keys(fresh(object), shell_buffer(key_list({fn, fn, f5})), &status);
  EXPECT_EQ(outcome(status), "0");
  EXPECT_EQ(shell_.store->value("velunor.v1.holdToTalkKeys"), std::optional<MemoryStore::Value>(Texts{"fn", "f5"}));
  EXPECT_EQ(shell_.store->value("velunor.v1.holdToTalkKey"), std::optional<MemoryStore::Value>(std::string("fn")));
  EXPECT_EQ(shell_.hold_keys_changed, 1);
  EXPECT_EQ(hold_keys(object), key_list({fn, f5}));

  velunor_ffi_fn_method_devicepreferences_set_hold_key(fresh(object), shell_buffer(tag(f5 + 1)), &status);
  EXPECT_EQ(hold_keys(object), key_list({f5}));
  EXPECT_EQ(shell_.hold_keys_changed, 2);
  EXPECT_EQ(shell_.bar_changed, 0);
}

TEST_F(DevicePreferencesObjectTest, BarEdgeAndMicrophoneInputCrossAsTheirCasesAndTexts) {
  const auto object = make(mac);
  CoreCallStatus status{};
  EXPECT_EQ(received(velunor_ffi_fn_method_devicepreferences_bar_edge(fresh(object), &status)), tag(1));
  velunor_ffi_fn_method_devicepreferences_set_bar_edge(fresh(object), shell_buffer(tag(2)), &status);
  EXPECT_EQ(shell_.store->value("velunor.v1.barPosition"), std::optional<MemoryStore::Value>(std::string("top")));
  EXPECT_EQ(received(velunor_ffi_fn_method_devicepreferences_bar_edge(fresh(object), &status)), tag(2));
  EXPECT_EQ(shell_.bar_changed, 0) << "writing the edge tells no one by itself";

  EXPECT_EQ(received(velunor_ffi_fn_method_devicepreferences_microphone_input(fresh(object), &status)), Bytes{0});
  const Bytes usb = joined({{1}, text("usb-2")});
  velunor_ffi_fn_method_devicepreferences_set_microphone_input(fresh(object), shell_buffer(usb), &status);
  EXPECT_EQ(received(velunor_ffi_fn_method_devicepreferences_microphone_input(fresh(object), &status)), usb);
  velunor_ffi_fn_method_devicepreferences_set_microphone_input(fresh(object), shell_buffer({0}), &status);
  EXPECT_FALSE(shell_.store->value("velunor.v1.microphoneInput"));
  EXPECT_EQ(outcome(status), "0");
}

TEST_F(DevicePreferencesObjectTest, RoleViewsAreTheCoresOwnObjectsSharingItsState) {
  const auto object = make(mac);
  CoreCallStatus status{};
  const auto settings = velunor_ffi_fn_method_devicepreferences_local_settings(fresh(object), &status);
  const auto setup = velunor_ffi_fn_method_devicepreferences_setup_local(fresh(object), &status);
  const auto choices = velunor_ffi_fn_method_devicepreferences_keyboard_choices(fresh(object), &status);
  EXPECT_EQ(settings % 2, 0u) << "a core object crosses under an even handle";
  EXPECT_EQ(setup % 2, 0u);
  EXPECT_EQ(choices % 2, 0u);

  // A sounds change (case 3) written through the settings view reads back at
  // once through the object.
  velunor_ffi_fn_method_localsettings_write(velunor_ffi_fn_clone_localsettings(settings, &status),
                                            shell_buffer({0, 0, 0, 3, 1}), &status);
  EXPECT_EQ(outcome(status), "0");
  EXPECT_TRUE(flag(object, sounds_flag));
  velunor_ffi_fn_method_localsettings_bar_changed(velunor_ffi_fn_clone_localsettings(settings, &status), &status);
  EXPECT_EQ(shell_.bar_changed, 1);

  // privacySeen (case 3) carries no value and writes true.
  velunor_ffi_fn_method_setuplocal_write(velunor_ffi_fn_clone_setuplocal(setup, &status), shell_buffer({0, 0, 0, 3}),
                                         &status);
  EXPECT_TRUE(flag(object, privacy_seen_flag));
  const auto read = testing::lift<features::generated::SetupLocalValues>(
      received(velunor_ffi_fn_method_setuplocal_read(velunor_ffi_fn_clone_setuplocal(setup, &status), &status)));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->privacy_seen);
  EXPECT_TRUE(read->clipboard_consent);

  // The shell lets go of the object; its views keep it alive.
  release(object);
  made_.clear();
  velunor_ffi_fn_method_keyboardchoices_count_dictation(velunor_ffi_fn_clone_keyboardchoices(choices, &status),
                                                        &status);
  const auto keyboard = testing::lift<features::generated::KeyboardLocalValues>(received(
      velunor_ffi_fn_method_keyboardchoices_read(velunor_ffi_fn_clone_keyboardchoices(choices, &status), &status)));
  ASSERT_TRUE(keyboard);
  EXPECT_TRUE(keyboard->sounds);
  EXPECT_EQ(keyboard->dictations, 0u) << "the desktop counts no dictations";

  // Handed back into the core, a view is the same core object, with no shell
  // object behind it.
  const auto lifted = Converter<std::shared_ptr<gen::LocalSettings>>::lift(settings);
  EXPECT_EQ(lifted->boundary_foreign_handle(), std::nullopt);
  EXPECT_EQ(Converter<std::shared_ptr<gen::SetupLocal>>::lift(setup)->boundary_foreign_handle(), std::nullopt);
  EXPECT_EQ(Converter<std::shared_ptr<gen::KeyboardChoices>>::lift(choices)->boundary_foreign_handle(), std::nullopt);
  EXPECT_EQ(outcome(status), "0");
}

TEST_F(DevicePreferencesObjectTest, AnArgumentThatDoesNotLiftIsNamedAndNothingIsReadOrWritten) {
  const auto object = make(mac);
  using Call = std::function<void(CoreCallStatus*)>;
  struct Row {
    const char* argument;
    Call call;
  };
  const std::vector<Row> rows{
      {"keys",
       [](CoreCallStatus* status) {
         velunor_ffi_fn_constructor_devicepreferences_new(shell_buffer(tag(3)), store_handle, shell_buffer({0}),
                                                          shell_buffer({0}), status);
       }},
      {"changes",
       [](CoreCallStatus* status) {
         velunor_ffi_fn_constructor_devicepreferences_new(shell_buffer(tag(1)), store_handle, shell_buffer({2}),
                                                          shell_buffer({0}), status);
       }},
      {"note",
       [](CoreCallStatus* status) {
         velunor_ffi_fn_constructor_devicepreferences_new(shell_buffer(tag(1)), store_handle, shell_buffer({0}),
                                                          shell_buffer({0, 0}), status);
       }},
      {"flag",
       [object](CoreCallStatus* status) {
         velunor_ffi_fn_method_devicepreferences_flag(fresh(object), shell_buffer(tag(12)), status);
       }},
      {"on",
       [object](CoreCallStatus* status) {
         velunor_ffi_fn_method_devicepreferences_set_flag(fresh(object), shell_buffer(tag(1)), 2, status);
       }},
      {"edge",
       [object](CoreCallStatus* status) {
         velunor_ffi_fn_method_devicepreferences_set_bar_edge(fresh(object), shell_buffer(tag(3)), status);
       }},
      {"key",
       [object](CoreCallStatus* status) {
         velunor_ffi_fn_method_devicepreferences_set_hold_key(fresh(object), shell_buffer(tag(33)), status);
       }},
      {"keys",
       [object](CoreCallStatus* status) {
         velunor_ffi_fn_method_devicepreferences_set_hold_keys(fresh(object), shell_buffer(key_list({fn, 40})), status);
       }},
      {"input",
       [object](CoreCallStatus* status) {
         velunor_ffi_fn_method_devicepreferences_set_microphone_input(
             fresh(object), shell_buffer(joined({{1}, text("a"), {0}})), status);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.argument);
    CoreCallStatus status{};
    row.call(&status);
    EXPECT_EQ(outcome(status).rfind(std::string("2 Failed to convert arg '") + row.argument + "':", 0), 0u)
        << outcome(status);
  }
  EXPECT_EQ(shell_.store->calls(), Calls{});
  EXPECT_EQ(shell_.hold_keys_changed, 0);
  EXPECT_EQ(shell_.note_calls, Calls{});
}

TEST_F(DevicePreferencesObjectTest, ACoreStoreHandedOverIsCalledDirectly) {
  class CoreStore final : public gen::KeyValueStore {
   public:
    explicit CoreStore(std::shared_ptr<MemoryStore> store) : store_(std::move(store)) {}
    bool contains(const std::string& key) override { return store_->contains(key); }
    std::optional<bool> get_bool(const std::string& key) override { return store_->get_bool(key); }
    std::optional<std::int64_t> get_int(const std::string& key) override { return store_->get_int(key); }
    std::optional<std::string> get_text(const std::string& key) override { return store_->get_text(key); }
    std::optional<Texts> get_texts(const std::string& key) override { return store_->get_texts(key); }
    void set_bool(const std::string& key, bool value) override { store_->set_bool(key, value); }
    void set_int(const std::string& key, std::int64_t value) override { store_->set_int(key, value); }
    void set_text(const std::string& key, const std::string& value) override { store_->set_text(key, value); }
    void set_texts(const std::string& key, const Texts& value) override { store_->set_texts(key, value); }
    void remove(const std::string& key) override { store_->remove(key); }

   private:
    std::shared_ptr<MemoryStore> store_;
  };
  const auto core_store = std::make_shared<MemoryStore>();
  const auto handle = Converter<std::shared_ptr<gen::KeyValueStore>>::lower(std::make_shared<CoreStore>(core_store));
  ASSERT_EQ(handle % 2, 0u);
  CoreCallStatus status{};
  const auto object = velunor_ffi_fn_constructor_devicepreferences_new(shell_buffer(tag(mac)), handle,
                                                                       shell_buffer({0}), shell_buffer({0}), &status);
  made_.push_back(object);
  velunor_ffi_fn_method_devicepreferences_set_flag(fresh(object), shell_buffer(tag(sounds_flag)), 1, &status);
  EXPECT_TRUE(flag(object, sounds_flag));
  EXPECT_EQ(core_store->calls(),
            (Calls{"set_bool velunor.v1.dictationSounds true", "get_bool velunor.v1.dictationSounds"}));
  EXPECT_EQ(shell_.store->calls(), Calls{}) << "no call went to the shell";
}

TEST_F(DevicePreferencesObjectTest, CallsFromSeveralThreadsAtOnceAddUpThroughOneObject) {
  const auto object = make(iphone);
  CoreCallStatus status{};
  const auto choices = velunor_ffi_fn_method_devicepreferences_keyboard_choices(fresh(object), &status);
  constexpr int threads = 6;
  constexpr int each = 50;
  std::barrier start(threads);
  std::vector<std::thread> calling;
  for (int i = 0; i < threads; ++i) {
    calling.emplace_back([&, i] {
      start.arrive_and_wait();
      for (int n = 0; n < each; ++n) {
        CoreCallStatus call{};
        if (i % 2 == 0) {
          velunor_ffi_fn_method_keyboardchoices_count_dictation(velunor_ffi_fn_clone_keyboardchoices(choices, &call),
                                                                &call);
        } else {
          velunor_ffi_fn_method_devicepreferences_set_flag(fresh(object), shell_buffer(tag(sounds_flag)), 1, &call);
          velunor_ffi_fn_method_devicepreferences_flag(fresh(object), shell_buffer(tag(sounds_flag)), &call);
        }
        EXPECT_EQ(call.code, 0);
      }
    });
  }
  for (auto& thread : calling) thread.join();
  const auto keyboard = testing::lift<features::generated::KeyboardLocalValues>(received(
      velunor_ffi_fn_method_keyboardchoices_read(velunor_ffi_fn_clone_keyboardchoices(choices, &status), &status)));
  ASSERT_TRUE(keyboard);
  EXPECT_EQ(keyboard->dictations, static_cast<std::uint32_t>((threads / 2) * each));
  EXPECT_TRUE(keyboard->sounds);
  velunor_ffi_fn_free_keyboardchoices(choices, &status);
}

TEST_F(DevicePreferencesObjectTest, AShellStoreThatFailsStopsTheProcess) {
  const auto object = make(mac);
  shell_.store->put("velunor.v1.clipboardFallbackConsent", std::string("yes"));
  shell_.store_fails = true;
  // The consent's two defaults differ, so a text under its key makes the
  // object ask whether the key is there.
  EXPECT_DEATH(flag(object, 1), "defaults gone");
}

TEST(PreferenceBridges, EachDescribesItselfByItsName) {
  EXPECT_EQ(StoreBridge(nullptr).debug_form(), "StoreBridge");
  EXPECT_EQ(ChangesBridge(nullptr).debug_form(), "ChangesBridge");
  EXPECT_EQ(NoteBridge(nullptr).debug_form(), "NoteBridge");
}

}  // namespace
}  // namespace velunor::ffi::preferences
