// The phone keyboard's dictation client and its callback tables from the
// shell, against the testing core library: wrappers without a handle, a
// double in the client's place, a refused construction that leaves nothing
// behind, the bytes a push hands the core, calls from several threads at
// once, and the keyboard's table slots as the core calls them.

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VelunorCore/generated/core_config_converters.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorCore/generated/keyboard_ports_objects.hpp"
#include "VelunorCore/generated/keyboard_screen_ports_objects.hpp"
#include "VelunorCore/generated/keyboard_values_converters.hpp"
#include "core/wait_until.hpp"
#include "held_ports.hpp"
#include "ports/keyboard_stand_in.hpp"
#include "screen_ports/keyboard_screen_stand_in.hpp"
#include "screens/caught_entries.hpp"
#include "test_buffers.hpp"

namespace VelunorCore::testing::screens::keyboard_client {
namespace {

const BuildFacts kBuild{"1.2.3", "42", "17.4.1"};
// Nothing listens there: an attempt fails at its connection, on this machine.
constexpr const char* kRefusingOrigin = "https://127.0.0.1:1";

// The threads of this process.
std::size_t threadCount() {
  std::size_t count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

// The testing core stops the process at any call on a handle it never
// handed out, 0 among them: each of these going is no boundary call.
TEST(KeyboardClientBinding, WrappersWithoutAHandleAreNeverFreed) {
  const std::vector<std::pair<const char*, std::function<void()>>> released{
      {"KeyboardDictationClient",
       [] { (void)std::make_shared<KeyboardDictationClient>(KeyboardDictationClient::NoHandle{}); }},
      {"KeyboardScreen", [] { (void)std::make_shared<KeyboardScreen>(KeyboardScreen::NoHandle{}); }},
      {"KeyboardFinishExpiry", [] { (void)std::make_shared<KeyboardFinishExpiry>(KeyboardFinishExpiry::NoHandle{}); }},
      {"KeyboardKeySignerImpl",
       [] { (void)std::make_shared<KeyboardKeySignerImpl>(KeyboardKeySignerImpl::NoHandle{}); }},
      {"KeyboardDictationObserverImpl",
       [] { (void)std::make_shared<KeyboardDictationObserverImpl>(KeyboardDictationObserverImpl::NoHandle{}); }},
      {"KeyboardFootprintSourceImpl",
       [] { (void)std::make_shared<KeyboardFootprintSourceImpl>(KeyboardFootprintSourceImpl::NoHandle{}); }},
      {"KeyboardDiagnosticsSourceImpl",
       [] { (void)std::make_shared<KeyboardDiagnosticsSourceImpl>(KeyboardDiagnosticsSourceImpl::NoHandle{}); }},
      {"KeyboardChoicesImpl", [] { (void)std::make_shared<KeyboardChoicesImpl>(KeyboardChoicesImpl::NoHandle{}); }},
      {"KeyboardPressesImpl", [] { (void)std::make_shared<KeyboardPressesImpl>(KeyboardPressesImpl::NoHandle{}); }},
      {"KeyboardFinishTimeImpl",
       [] { (void)std::make_shared<KeyboardFinishTimeImpl>(KeyboardFinishTimeImpl::NoHandle{}); }},
  };
  for (const auto& [name, release] : released) {
    SCOPED_TRACE(name);
    release();
  }
}

// A keyboard's shell written against the protocol takes a double as well as
// the client.
class RecordingClient final : public KeyboardDictationClientProtocol {
 public:
  void close() const override { calls.emplace_back("close"); }
  void note(const KeyboardTraceNote&) const override { calls.emplace_back("note"); }
  void push(const std::vector<std::uint8_t>& pcm) const override {
    calls.push_back("push " + std::to_string(pcm.size()));
  }
  void settle(const KeyboardInsertOutcome& outcome) const override {
    calls.push_back("settle " + std::to_string(static_cast<int>(outcome)));
  }
  void start(const KeyboardOpening& opening) const override { calls.push_back("start " + opening.keyboardType); }
  void stop(const KeyboardStopReason& reason) const override {
    calls.push_back("stop " + std::to_string(static_cast<int>(reason)));
  }
  mutable std::vector<std::string> calls;
};

void dictateOnce(const KeyboardDictationClientProtocol& client) {
  client.start(KeyboardOpening{"default", "default", std::nullopt});
  client.push({1, 2});
  client.stop(KeyboardStopReason::release);
  client.settle(KeyboardInsertOutcome::inserted);
  client.note(KeyboardTraceNote{KeyboardTraceNote::webView{10}});
  client.close();
}

TEST(KeyboardClientBinding, ADoubleStandsWhereTheProtocolIsExpected) {
  const RecordingClient double_;
  dictateOnce(double_);
  EXPECT_EQ(double_.calls,
            (std::vector<std::string>{"start default", "push 2", "stop 2", "settle 1", "note", "close"}));
}

// A refused construction leaves no client, no thread and none of the
// shell's four objects in their tables.
TEST(KeyboardClientBinding, ARefusedOriginLeavesNothingBehind) {
  const KeyboardStandIn shell;
  const auto threads = threadCount();
  const std::vector<std::size_t> tables{held<KeyboardKeySigner>(), held<KeyboardFootprintSource>(),
                                        held<KeyboardDiagnosticsSource>(), held<KeyboardDictationObserver>()};
  for (const char* origin : {"http://api.velunor.test", "https://api.velunor.test/", "api.velunor.test", ""}) {
    SCOPED_TRACE(origin);
    const auto client = shell.client(origin, kBuild);
    ASSERT_FALSE(client);
    ASSERT_NE(client.error().typed(), nullptr);
    EXPECT_EQ(*client.error().typed(), (KeyboardStartError{KeyboardStartError::Configuration{}}));
    // Threads and ports of an earlier test's core may still be on their way
    // out, so a count may shrink meanwhile; none may grow by this client.
    EXPECT_LE(threadCount(), threads);
    const std::vector<std::size_t> now{held<KeyboardKeySigner>(), held<KeyboardFootprintSource>(),
                                       held<KeyboardDiagnosticsSource>(), held<KeyboardDictationObserver>()};
    for (std::size_t i = 0; i < now.size(); ++i) EXPECT_LE(now[i], tables[i]) << "table " << i;
  }
  EXPECT_EQ(shell.key.use_count(), 1);
  EXPECT_EQ(shell.observer.use_count(), 1);
}

TEST(KeyboardClientBinding, APushIsItsByteCountAndItsBytes) {
  const KeyboardStandIn shell;
  const auto client = shell.client(kRefusingOrigin, kBuild);
  ASSERT_TRUE(client);
  (*client)->push({});
  EXPECT_EQ(lastKeyboardPush(), (Bytes{0, 0, 0, 0}));
  (*client)->push({0x10, 0x00, 0xF0});
  EXPECT_EQ(lastKeyboardPush(), (Bytes{0, 0, 0, 3, 0x10, 0x00, 0xF0}));
  (*client)->close();
  // A later test counts the tables afresh.
  waitUntil([&] { return shell.lent.stillHeld() == 0; });
}

// Each call clones its own handle and only posts to the client's inbox, so
// calls from several threads at once neither wait for each other nor race.
// The keyboard's observer hears the attempts' ends on the client's threads.
TEST(KeyboardClientBinding, CallsFromSeveralThreadsAtOnce) {
  const KeyboardStandIn shell;
  const auto client = shell.client(kRefusingOrigin, kBuild);
  ASSERT_TRUE(client);
  const std::shared_ptr<KeyboardDictationClientProtocol> shared = *client;
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([shared, t] {
      for (int i = 0; i < 25; ++i) {
        switch ((t + i) % 5) {
          case 0:
            shared->start(KeyboardOpening{"default", "default", std::nullopt});
            break;
          case 1:
            shared->push(std::vector<std::uint8_t>(640, static_cast<std::uint8_t>(i)));
            break;
          case 2:
            shared->stop(KeyboardStopReason::release);
            break;
          case 3:
            shared->settle(KeyboardInsertOutcome::kept);
            break;
          default:
            shared->note(KeyboardTraceNote{KeyboardTraceNote::fallback{"lowMemory"}});
            break;
        }
      }
    });
  }
  for (auto& caller : callers) caller.join();
  // A last start, after every other call: its end is told.
  const auto before = shell.observer->told().size();
  shared->start(KeyboardOpening{"default", "default", std::nullopt});
  waitUntil([&] { return shell.observer->told().size() > before; });
  shared->close();
  for (const auto& told : shell.observer->told()) EXPECT_NE(told.thread, std::this_thread::get_id());
  waitUntil([&] { return shell.lent.stillHeld() == 0; });
}

// ---- The keyboard's table slots, as the core calls them ----

// A key that raises a typed failure answers status 1 with the failure's case
// number; an untyped failure and a message that does not read answer status
// 2; an answer carries the real key's bytes.
TEST(KeyboardCallbacks, TheKeySignersSlots) {
  const auto& table = keyboardKeySignerTable();
  const auto key = std::make_shared<StandInKeyboardKey>();
  const auto handle = BoundaryConverter<std::shared_ptr<KeyboardKeySigner>>::lower(key);
  const Bytes message{0, 0, 0, 2, 'h', 'i'};

  key->fail(KeyboardKeyFailure::Locked);
  CoreBuffer result{};
  CoreCallStatus status{};
  table.sign(handle, coreBytes(message), &result, &status);
  ASSERT_EQ(status.code, 1);
  EXPECT_EQ(taken(status.error_buf), (Bytes{0, 0, 0, 2}));
  status = {};
  table.public_key(handle, &result, &status);
  ASSERT_EQ(status.code, 1);
  EXPECT_EQ(taken(status.error_buf), (Bytes{0, 0, 0, 2}));

  key->answer();
  status = {};
  table.public_key(handle, &result, &status);
  ASSERT_EQ(status.code, 0);
  const auto publicBytes = taken(result);
  ASSERT_EQ(publicBytes.size(), 4u + 65u);
  const Bytes publicKey(publicBytes.begin() + 4, publicBytes.end());
  status = {};
  table.sign(handle, coreBytes(message), &result, &status);
  ASSERT_EQ(status.code, 0);
  const auto signature = taken(result);
  ASSERT_GE(signature.size(), 4u);
  EXPECT_TRUE(verifiesP256(publicKey, {'h', 'i'}, Bytes(signature.begin() + 4, signature.end())));

  // One byte more than its count: the key is not asked.
  const auto signatures = key->signingThreads().size();
  status = {};
  table.sign(handle, coreBytes({0, 0, 0, 1, 'h', 'i'}), &result, &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(liftString(status.error_buf), "The buffer still has data after lifting its containing value");
  EXPECT_EQ(key->signingThreads().size(), signatures);
  table.free(handle);
}

TEST(KeyboardCallbacks, AFootprintWithNoValueIsTheSingleByteZero) {
  const auto& table = keyboardFootprintSourceTable();
  const auto footprint = std::make_shared<SwitchableFootprint>();
  const auto handle = BoundaryConverter<std::shared_ptr<KeyboardFootprintSource>>::lower(footprint);
  const std::vector<std::pair<std::optional<std::uint32_t>, Bytes>> rows{
      {std::nullopt, {0}}, {0x01020304, {1, 1, 2, 3, 4}}, {0, {1, 0, 0, 0, 0}}};
  for (const auto& [megabytes, answer] : rows) {
    footprint->set(megabytes);
    CoreBuffer result{};
    CoreCallStatus status{};
    table.current_mb(handle, &result, &status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(taken(result), answer);
  }
  table.free(handle);
}

// A press the shell cannot read is refused at the slot, before the shell's
// object is called.
TEST(KeyboardCallbacks, APressFromAnUnknownSourceNeverReachesTheShell) {
  const auto& table = keyboardPressesTable();
  const auto presses = std::make_shared<PressRecorder>();
  const auto handle = BoundaryConverter<std::shared_ptr<KeyboardPresses>>::lower(presses);
  std::int8_t unused = 0;
  CoreCallStatus status{};
  table.began(handle, coreBytes({0, 0, 0, 3, 0}), &unused, &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_EQ(liftString(status.error_buf), "Raw enum value doesn't match any cases");
  EXPECT_TRUE(presses->presses().empty());

  status = {};
  table.began(handle, coreBytes({0, 0, 0, 2, 1, 0, 0, 0, 4, 0, 0, 0, 2}), &unused, &status);
  ASSERT_EQ(status.code, 0);
  ASSERT_EQ(presses->presses().size(), 1u);
  EXPECT_EQ(presses->presses()[0].press,
            (KeyboardPress{KeyboardPressSource::home, KeyboardField{IosKeyboardType::url, IosReturnKeyKind::go}}));
  table.free(handle);
}

TEST(KeyboardCallbacks, TheChoicesAnswerTheirLocalValues) {
  const auto& table = keyboardChoicesTable();
  const auto choices = std::make_shared<MemoryKeyboardChoices>(KeyboardLocalValues{true, 7, false});
  const auto handle = BoundaryConverter<std::shared_ptr<KeyboardChoices>>::lower(choices);
  CoreBuffer result{};
  CoreCallStatus status{};
  table.read(handle, &result, &status);
  ASSERT_EQ(status.code, 0);
  EXPECT_EQ(taken(result), (Bytes{1, 0, 0, 0, 7, 0}));
  std::int8_t unused = 0;
  table.count_dictation(handle, &unused, &status);
  ASSERT_EQ(status.code, 0);
  table.read(handle, &result, &status);
  EXPECT_EQ(taken(result), (Bytes{1, 0, 0, 0, 8, 0}));
  table.free(handle);
  // A handle already freed is ignored.
  table.free(handle);
  EXPECT_EQ(choices.use_count(), 1);
}

}  // namespace
}  // namespace VelunorCore::testing::screens::keyboard_client
