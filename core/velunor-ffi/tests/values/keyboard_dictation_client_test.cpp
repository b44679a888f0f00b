// The keyboard extension's client: what its construction refuses and as
// which error, the notes it passes on, and its close, which stops its own
// runtime whether or not the extension still holds it.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/ffi/keyboard/keyboard_dictation_client.hpp"
#include "velunor/session/keyboard/note.hpp"

namespace velunor::ffi::keyboard {
namespace {

namespace asio = boost::asio;
using session::generated::KeyboardKeyFailure;
using session::keyboard::KeyboardFallback;
using session::keyboard::KeyboardNote;

struct NoKey final : generated::KeyboardKeySigner {
  std::expected<std::vector<std::uint8_t>, KeyboardKeyFailure> public_key() override {
    return std::unexpected(KeyboardKeyFailure::Unavailable);
  }
  std::expected<std::vector<std::uint8_t>, KeyboardKeyFailure> sign(const std::vector<std::uint8_t>&) override {
    return std::unexpected(KeyboardKeyFailure::Unavailable);
  }
};
struct NoFootprint final : generated::KeyboardFootprintSource {
  std::optional<std::uint32_t> current_mb() override { return std::nullopt; }
};
struct DiagnosticsOff final : generated::KeyboardDiagnosticsSource {
  bool enabled() override { return false; }
};
struct Unheard final : generated::KeyboardDictationObserver {
  void event(const session::generated::KeyboardDictationEvent&) override {}
};

constexpr std::string_view kOrigin = "https://api.velunor.test";

features::context::BuildFacts facts(std::string os_version, std::string short_version = "1.2.3") {
  return {std::move(short_version), "42", std::move(os_version)};
}

KeyboardDictationClient::Made built(std::string origin, features::context::BuildFacts build,
                                    KeyboardClientSeams seams = {}) {
  return KeyboardDictationClient::with_seams(std::move(origin), std::move(build), std::make_shared<NoKey>(),
                                             std::make_shared<NoFootprint>(), std::make_shared<DiagnosticsOff>(),
                                             std::make_shared<Unheard>(), std::move(seams));
}

bool is_configuration(const KeyboardDictationClient::Made& made) {
  return !made && std::holds_alternative<KeyboardStartError::Configuration>(made.error().value);
}

// Waits until the runtime has been shut down, then for its threads.
bool stopped_and_joined(const std::shared_ptr<async::CoreRuntime>& runtime) {
  asio::io_context context;
  auto done = asio::co_spawn(
      context,
      [](async::watch::Receiver<bool> watching) -> asio::awaitable<void> {
        while (!watching.borrow_and_update()) {
          if (!co_await watching.changed()) co_return;
        }
      }(runtime->stopped()),
      asio::use_future);
  context.run();
  done.get();
  return runtime->shutdown_and_join();
}

TEST(KeyboardDictationClient, OsMajorVersionIsASignedNumberBeforeTheFirstDot) {
  struct Row {
    std::string_view text;
    std::optional<std::int64_t> major;
  };
  const std::vector<Row> rows{
      {"17.4.1", 17},
      {"17", 17},
      {"+17.1", 17},
      {"-3.1", -3},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {".1", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-.2", std::nullopt},
      {"+-3", std::nullopt},
      {"a.1", std::nullopt},
      {"17a.1", std::nullopt},
      {" 17", std::nullopt},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(os_major_version(row.text), row.major);
  }
}

// Every refusal before the runtime is Configuration, the origin's included,
// and builds no runtime.
TEST(KeyboardDictationClient, RefusedFactsAreConfiguration) {
  struct Row {
    const char* name;
    std::string origin;
    features::context::BuildFacts build;
  };
  const std::vector<Row> rows{
      {"http origin", "http://api.velunor.test", facts("17.4")},
      {"origin with a path", "https://api.velunor.test/v1", facts("17.4")},
      {"not an origin", "velunor", facts("17.4")},
      {"agent version", std::string(kOrigin), facts("17.4", "not a version")},
      {"os version with a letter", std::string(kOrigin), facts("a.1")},
      {"os version past 64 bits", std::string(kOrigin), facts("9223372036854775808")},
      {"lone sign", std::string(kOrigin), facts("+")},
      {"build", std::string(kOrigin), {"1.2.3", "build", "17.4"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(is_configuration(built(row.origin, row.build)));
  }
}

TEST(KeyboardDictationClient, NotesConvertOnlyForTheExactFallbackNames) {
  using Note = generated::KeyboardTraceNote;
  EXPECT_EQ(converted_note(Note{Note::webView{412}}), (KeyboardNote{KeyboardNote::WebView{412}}));
  const std::vector<std::pair<std::string, KeyboardFallback>> names{
      {"fullAccessOff", KeyboardFallback::fullAccessOff},
      {"signedOut", KeyboardFallback::signedOut},
      {"noKey", KeyboardFallback::noKey},
      {"webViewFailed", KeyboardFallback::webViewFailed},
      {"captureFailedTwice", KeyboardFallback::captureFailedTwice},
      {"lowMemory", KeyboardFallback::lowMemory},
      {"remoteOff", KeyboardFallback::remoteOff},
  };
  for (const auto& [name, reason] : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(converted_note(Note{Note::fallback{name}}), (KeyboardNote{KeyboardNote::Fallback{reason}}));
  }
  for (const std::string name : {"LowMemory", "lowmemory", " lowMemory", "lowMemory ", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(converted_note(Note{Note::fallback{name}}), std::nullopt);
  }
}

// A dictation with no attempt ends at once when asked, so the runtime stops
// without the clock moving; a second close is harmless.
TEST(KeyboardDictationClient, CloseStopsTheRuntimeOnceTheDictationHasEnded) {
  auto clock = std::make_shared<async::TestClock>();
  auto client = built(std::string(kOrigin), facts("17.4.1"), KeyboardClientSeams{.clock = clock, .connector = nullptr, .transport = nullptr});
  ASSERT_TRUE(client);
  auto runtime = (*client)->runtime();
  EXPECT_EQ(runtime->thread_name(), "velunor-keyboar");
  (*client)->close();
  (*client)->close();
  EXPECT_TRUE(runtime->is_stopping());
  EXPECT_TRUE(stopped_and_joined(runtime));
  // Forwarding after the close reaches nothing and fails nothing.
  (*client)->stop(session::generated::KeyboardStopReason::tap);
}

TEST(KeyboardDictationClient, ReleasingTheClientWithoutCloseStopsItsRuntime) {
  auto client = built(std::string(kOrigin), facts("17"));
  ASSERT_TRUE(client);
  auto runtime = (*client)->runtime();
  client->reset();
  EXPECT_TRUE(stopped_and_joined(runtime));
}

}  // namespace
}  // namespace velunor::ffi::keyboard
