// The phone keyboard's client and its failure codes through the shell
// binding: a client built with a real P-256 key and closed, the refusals of
// its construction as their typed error, a stop reason the core does not
// know, and the code of every registration failure the core hands out.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/client_error_converters.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorCore/generated/keyboard_ports_objects.hpp"
#include "VelunorCore/generated/keyboard_values_converters.hpp"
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

std::expected<std::shared_ptr<KeyboardDictationClient>, BoundaryError<KeyboardStartError>> keyboardClient(
    const std::string& origin, const BuildFacts& build) {
  return KeyboardDictationClient::new_(origin, build, std::make_shared<P256KeyboardKey>(),
                                       std::make_shared<NoFootprint>(), std::make_shared<DiagnosticsOff>(),
                                       std::make_shared<Unheard>());
}

const BuildFacts kBuild{"1.2.3", "42", "17.4.1"};

TEST(KeyboardClientShell, BuiltWithARealKeyAndClosedTwice) {
  auto client = keyboardClient("https://api.velunor.test", kBuild);
  ASSERT_TRUE(client);
  (*client)->close();
  (*client)->close();
  // After the close every operation reaches nothing and fails nothing.
  (*client)->stop(KeyboardStopReason::tap);
  (*client)->note(KeyboardTraceNote{KeyboardTraceNote::webView{120}});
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
    const auto client = keyboardClient(row.origin, row.build);
    ASSERT_FALSE(client);
    ASSERT_NE(client.error().typed(), nullptr);
    EXPECT_TRUE(std::holds_alternative<KeyboardStartError::Configuration>(client.error().typed()->value))
        << describe(*client.error().typed());
  }
}

TEST(KeyboardClientShell, AStopReasonPastTheLastCaseFailsTheCall) {
  auto client = keyboardClient("https://api.velunor.test", kBuild);
  ASSERT_TRUE(client);
  CoreCallStatus status{};
  velunor_ffi_fn_method_keyboarddictationclient_stop(
      (*client)->boundaryCloneHandle(), lowerWith([](BoundaryWriter& out) { out.writeInt<std::int32_t>(9); }),
      &status);
  ASSERT_EQ(status.code, 2);
  EXPECT_TRUE(liftString(status.error_buf).starts_with("Failed to convert arg 'reason':\n"));
  (*client)->close();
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

}  // namespace
}  // namespace VelunorCore::testing
