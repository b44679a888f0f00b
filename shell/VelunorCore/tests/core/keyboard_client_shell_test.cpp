// The phone keyboard's client and its failure codes through the shell
// binding: a client built with a real P-256 key and closed, the refusals of
// its construction as their typed error, a stop reason the core does not
// know, the code of every registration failure the core hands out, and one
// whole dictation against the loopback peer.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/client_error_converters.hpp"
#include "VelunorCore/generated/core_config_converters.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorCore/generated/keyboard_ports_objects.hpp"
#include "VelunorCore/generated/keyboard_values_converters.hpp"
#include "core/wait_until.hpp"
#include "keyboard_peer/keyboard_peer.hpp"
#include "ports/keyboard_stand_in.hpp"
#include "ports/lent_ports.hpp"
#include "ports/p256_key_signer.hpp"

namespace VelunorCore::testing {
namespace {

struct NoFootprint final : KeyboardFootprintSource {
  std::optional<std::uint32_t> currentMb() override { return std::nullopt; }
};
struct DiagnosticsOff final : KeyboardDiagnosticsSource {
  bool enabled() override { return false; }
};
struct Unheard final : KeyboardDictationObserver {
  void event(const KeyboardDictationEvent&) override {}
};

// A client over ports of its own, lent through `lent`: once the client is
// closed, its runtime lets them go on its own threads.
std::expected<std::shared_ptr<KeyboardDictationClient>, BoundaryError<KeyboardStartError>> keyboardClient(
    const LentPorts& lent, const std::string& origin, const BuildFacts& build) {
  return KeyboardDictationClient::new_(
      origin, build, lent.lend(std::make_shared<P256KeyboardKey>()), lent.lend(std::make_shared<NoFootprint>()),
      lent.lend(std::make_shared<DiagnosticsOff>()), lent.lend(std::make_shared<Unheard>()));
}

const BuildFacts kBuild{"1.2.3", "42", "17.4.1"};

TEST(KeyboardClientShell, BuiltWithARealKeyAndClosedTwice) {
  const LentPorts lent;
  auto client = keyboardClient(lent, "https://api.velunor.test", kBuild);
  ASSERT_TRUE(client);
  (*client)->close();
  (*client)->close();
  // After the close every operation reaches nothing and fails nothing.
  (*client)->stop(KeyboardStopReason::tap);
  (*client)->note(KeyboardTraceNote{KeyboardTraceNote::webView{120}});
  // A later test counts the keyboard's tables afresh.
  waitUntil([&] { return lent.stillHeld() == 0; });
}

// The origin the client refuses is a Configuration failure too, not a
// Client one: its own error is not passed on.
TEST(KeyboardClientShell, RefusalsBeforeTheRuntimeAreConfiguration) {
  struct Row {
    const char* name;
    std::string origin;
    BuildFacts build;
  };
  const std::vector<Row> rows{
      {"plain http", "http://api.velunor.test", kBuild},
      {"a path", "https://api.velunor.test/v1", kBuild},
      {"agent version", "https://api.velunor.test", {"not a version", "42", "17.4.1"}},
      {"os version", "https://api.velunor.test", {"1.2.3", "42", "a.1"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto client = keyboardClient(LentPorts{}, row.origin, row.build);
    ASSERT_FALSE(client);
    ASSERT_NE(client.error().typed(), nullptr);
    EXPECT_TRUE(std::holds_alternative<KeyboardStartError::Configuration>(client.error().typed()->value))
        << describe(*client.error().typed());
  }
}

TEST(KeyboardClientShell, AStopReasonPastTheLastCaseFailsTheCall) {
  const LentPorts lent;
  auto client = keyboardClient(lent, "https://api.velunor.test", kBuild);
  ASSERT_TRUE(client);
  CoreCallStatus status{};
  velunor_ffi_fn_method_keyboarddictationclient_stop(
      (*client)->boundaryCloneHandle(), lowerWith([](BoundaryWriter& out) { out.writeInt<std::int32_t>(9); }), &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_TRUE(liftString(status.error_buf).starts_with("Failed to convert arg 'reason':\n"));
  (*client)->close();
  waitUntil([&] { return lent.stillHeld() == 0; });
}

// Each failure as the core hands it out comes back for its code, the
// server's and the session's errors included.
TEST(KeyboardClientShell, KeyFailureCodeOfEveryFailureTheCoreHandsOut) {
  const auto client = [](ClientError error) {
    return KeyboardKeyRegistrationError{KeyboardKeyRegistrationError::Client{std::move(error)}};
  };
  struct Row {
    const char* name;
    KeyboardKeyRegistrationError failure;
    std::uint8_t code;
  };
  const std::vector<Row> rows{
      {"unavailable", {KeyboardKeyRegistrationError::Unavailable{}}, 1},
      {"key", {KeyboardKeyRegistrationError::Key{}}, 2},
      {"proof rejected", client({ClientError::Api{{ApiErrorCode::deviceProofRejected, "deviceRevoked"}}}), 3},
      {"transport", client({ClientError::Transport{VelunorShellSupport::TransportFailure::timeout}}), 4},
      {"another api error", client({ClientError::Api{{ApiErrorCode::validationFailed, std::nullopt}}}), 5},
      {"session", client({ClientError::Session{{SessionFailureCode::serverOverloaded, "busy"}, std::nullopt}}), 5},
      {"cancelled", client({ClientError::Cancelled{}}), 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(keyboardKeyFailureCode(row.failure), row.code);
  }
}

// The keyboard's shell drives one dictation over a key that answers slowly:
// the observer hears it start, write and give the text, on the client's
// threads; the settle reaches the peer as the action result, after every
// byte of the audio pushed.
TEST(KeyboardClientShell, OneWholeDictationFromTheShell) {
  KeyboardPeer peer("Hello there");
  const KeyboardStandIn shell;
  const auto handle =
      peer.client("1.2.3", "42", "17.4.1", BoundaryConverter<std::shared_ptr<KeyboardKeySigner>>::lower(shell.key),
                  BoundaryConverter<std::shared_ptr<KeyboardFootprintSource>>::lower(shell.footprint),
                  BoundaryConverter<std::shared_ptr<KeyboardDiagnosticsSource>>::lower(shell.diagnostics),
                  BoundaryConverter<std::shared_ptr<KeyboardDictationObserver>>::lower(shell.observer));
  ASSERT_NE(handle, 0u);
  const auto client = KeyboardDictationClient::unsafeFromHandle(handle);

  // The key answers slowly: while the client's worker waits on it, the
  // shell's calls still return at once.
  shell.key->holdSignatures();
  client->start(KeyboardOpening{"default", "default", 7});
  waitUntil([&] { return shell.key->waiting() == 1; });
  client->note(KeyboardTraceNote{KeyboardTraceNote::webView{120}});
  EXPECT_TRUE(shell.observer->told().empty());
  shell.key->release();
  waitUntil([&] { return shell.observer->heard(eventIs<KeyboardDictationEvent::started>()); });
  std::vector<std::uint8_t> pcm(9600);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 7 % 253);
  client->push({pcm.begin(), pcm.begin() + 5000});
  client->push({pcm.begin() + 5000, pcm.end()});
  client->stop(KeyboardStopReason::tap);
  waitUntil([&] { return shell.observer->heard(eventIs<KeyboardDictationEvent::text>()); });
  const auto told = shell.observer->told();
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0].event, (KeyboardDictationEvent{KeyboardDictationEvent::started{}}));
  EXPECT_EQ(told[1].event, (KeyboardDictationEvent{KeyboardDictationEvent::writing{}}));
  EXPECT_EQ(told[2].event, (KeyboardDictationEvent{KeyboardDictationEvent::text{"Hello there"}}));
  for (const auto& event : told) EXPECT_NE(event.thread, std::this_thread::get_id());
  // The session's upgrade was signed with the shell's key, off the test's
  // thread.
  const auto signing = shell.key->signingThreads();
  ASSERT_FALSE(signing.empty());
  EXPECT_NE(signing[0], std::this_thread::get_id());

  client->settle(KeyboardInsertOutcome::inserted);
  EXPECT_EQ(peer.resultStatus(), std::optional<std::string>("applied"));
  EXPECT_EQ(peer.audio(), pcm);
  client->close();
}

}  // namespace
}  // namespace VelunorCore::testing
