#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "velunor/features/context/app_context.hpp"
#include "velunor/ffi/generated/core_config.hpp"
#include "velunor/ffi/generated/keyboard_ports.hpp"
#include "velunor/session/generated/keyboard_values.hpp"

namespace velunor::async {
class ClientClock;
class CoreRuntime;
class RuntimeHandle;
}  // namespace velunor::async
namespace velunor::client::http {
class HttpTransport;
}  // namespace velunor::client::http
namespace velunor::client::live {
class WebSocketConnector;
}  // namespace velunor::client::live
namespace velunor::session::keyboard {
struct KeyboardNote;
}  // namespace velunor::session::keyboard

namespace velunor::ffi::keyboard {

using generated::KeyboardStartError;

// What a test client runs on in place of its own runtime, the system clock,
// the platform WebSocket connector and the platform HTTP transport. The
// connector and transport factories are called with the client's runtime
// once it is built, and may fail as the platform's would.
struct KeyboardClientSeams {
  template <typename T>
  using Built = std::expected<std::shared_ptr<const T>, client::error::ClientError>;

  std::function<std::expected<std::shared_ptr<async::CoreRuntime>, std::error_code>()> runtime;
  std::shared_ptr<const async::ClientClock> clock;
  std::function<Built<client::live::WebSocketConnector>(const async::RuntimeHandle&)> connector;
  std::function<Built<client::http::HttpTransport>(const async::RuntimeHandle&)> transport;
};

// The OS major version of an OS version text: the part before the first ".",
// an optional sign and then decimal digits only, within 64 bits.
std::optional<std::int64_t> os_major_version(std::string_view os_version);

// The note for a session, or none when a fallback's reason is not exactly one
// of the fallback names.
std::optional<session::keyboard::KeyboardNote> converted_note(const generated::KeyboardTraceNote& note);

// The phone keyboard extension's own object: a one-worker runtime and the
// keyboard dictation on it, with the live, control and trace clients that
// the dictation's tasks use. Every operation but `close` only hands its
// argument to the dictation and returns.
class KeyboardDictationClient {
 public:
  using Made = std::expected<std::shared_ptr<KeyboardDictationClient>, KeyboardStartError>;

  static Made make(std::string api_origin, features::context::BuildFacts build,
                   std::shared_ptr<generated::KeyboardKeySigner> signer,
                   std::shared_ptr<generated::KeyboardFootprintSource> footprint,
                   std::shared_ptr<generated::KeyboardDiagnosticsSource> diagnostics,
                   std::shared_ptr<generated::KeyboardDictationObserver> observer);
  // Built in the same order as `make`; a seam that is null is the system's.
  static Made with_seams(std::string api_origin, features::context::BuildFacts build,
                         std::shared_ptr<generated::KeyboardKeySigner> signer,
                         std::shared_ptr<generated::KeyboardFootprintSource> footprint,
                         std::shared_ptr<generated::KeyboardDiagnosticsSource> diagnostics,
                         std::shared_ptr<generated::KeyboardDictationObserver> observer, KeyboardClientSeams seams);

  KeyboardDictationClient(const KeyboardDictationClient&) = delete;
  KeyboardDictationClient& operator=(const KeyboardDictationClient&) = delete;
  // Without a close, stops the runtime in the background.
  ~KeyboardDictationClient();

  void start(session::generated::KeyboardOpening opening);
  void push(std::vector<std::uint8_t> pcm);
  void stop(session::generated::KeyboardStopReason reason);
  void settle(session::generated::KeyboardInsertOutcome outcome);
  void note(generated::KeyboardTraceNote step);
  // Asks the dictation to close; the first call also leaves one task on the
  // runtime that waits up to 5 s for the dictation to end, then releases its
  // inbox and stops the runtime. Returns at once.
  void close();

  // For tests.
  const std::shared_ptr<async::CoreRuntime>& runtime() const noexcept { return runtime_; }

  struct Parts;

 private:
  KeyboardDictationClient(std::shared_ptr<async::CoreRuntime> runtime, std::shared_ptr<Parts> parts);

  std::shared_ptr<async::CoreRuntime> runtime_;
  std::shared_ptr<Parts> parts_;
  std::atomic<bool> closing_{false};
};

}  // namespace velunor::ffi::keyboard
