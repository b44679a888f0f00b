// The live tap. Every channel the core opens through the tap's connector is
// a TapChannel over a TapConnection: a pump task moves what the real channel
// receives into the tap's queue, and the client's receive takes from there,
// so that the harness can hold deliveries back. Everything the recorders see
// is judged under the tap's one mutex, and only for the current channel.
#include "velunor/ffi/testing/live_tap.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/async/changes.hpp"
#include "velunor/async/race.hpp"
#include "velunor/async/watch.hpp"
#include "velunor/client/live/websocket_channel.hpp"
#include "velunor/client/live/websocket_connector.hpp"
#include "velunor/ffi/testing/audio_probes.hpp"
#include "velunor/protocol/audio_frame.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/session/ports/platform.hpp"

namespace velunor::ffi::testing {

namespace {

using client::error::ClientError;
using client::live::SendAuthorization;
using client::live::WebSocketChannel;
using client::live::WebSocketConnector;
using client::live::WebSocketFrame;
using Item = std::expected<WebSocketFrame, ClientError>;
using Sent = std::expected<void, ClientError>;

// What the tap itself answers for a channel that is cut off.
ClientError synthetic_disconnect() { return ClientError::Disconnected{std::nullopt, std::nullopt}; }

void add_saturating(std::uint32_t& counter) {
  if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
}

void add_saturating(std::uint64_t& counter, std::uint64_t amount) {
  counter = amount > std::numeric_limits<std::uint64_t>::max() - counter ? std::numeric_limits<std::uint64_t>::max()
                                                                         : counter + amount;
}

std::int64_t clamped(std::uint64_t value) {
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(value > most ? most : value);
}

std::optional<std::string> text_of(const protocol::json::JsonValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto* units = value->if_string();
  if (units == nullptr) return std::nullopt;
  return protocol::text::utf8_from_utf16(*units);
}

// A message of the live channel that parses and carries a payload; none for
// anything else, which the recorders leave alone.
struct Message {
  protocol::json::JsonValue document;
  const protocol::json::JsonValue& payload() const { return *document.get("payload"); }
  std::optional<std::string> type() const { return text_of(payload().get("type")); }
};

std::optional<Message> message_of(const WebSocketFrame& frame) {
  if (!frame.is_text()) return std::nullopt;
  auto parsed = protocol::json::scanner::parse(std::string_view(frame.bytes));
  if (!parsed || parsed->get("payload") == nullptr) return std::nullopt;
  return Message{std::move(*parsed)};
}

bool is_acceptance(const Item& item) {
  if (!item) return false;
  const auto message = message_of(*item);
  return message && message->type() == "sessionAccepted";
}

// One channel opened through the tap.
struct TapConnection {
  explicit TapConnection(std::shared_ptr<WebSocketChannel> channel) : inner(std::move(channel)) {}

  // The first error stored stays; storing wakes whoever watches the cell.
  void store(const ClientError& error) {
    std::lock_guard lock(ended_mutex);
    if (ended.borrow()) return;
    ended.send(error);
  }
  std::optional<ClientError> failure() const {
    if (locally_cancelled.load(std::memory_order_acquire)) return ClientError::cancelled();
    return ended.borrow();
  }
  // Completes once an error is stored.
  boost::asio::awaitable<void> stopped() const {
    auto watching = ended.subscribe();
    while (!watching.borrow_and_update()) {
      if (!co_await watching.changed()) co_return;
    }
  }

  const std::shared_ptr<WebSocketChannel> inner;
  std::mutex ended_mutex;
  async::watch::Sender<std::optional<ClientError>> ended{std::nullopt};
  std::mutex waiting_mutex;
  std::uint32_t waiting = 0;
  std::atomic<bool> locally_cancelled{false};
};

struct TapState {
  std::deque<Item> queue;
  std::optional<std::string> session_id;
  std::optional<std::string> server;
  std::uint64_t sent_bytes = 0;
  std::shared_ptr<TapConnection> connection;
  std::optional<audio::uplink::AudioUplink> uplink;
  std::uint32_t opened = 0;
  std::uint32_t sent_chunks = 0;
  std::uint32_t ended_audio = 0;
  std::uint32_t aborted = 0;
  std::uint32_t results_sent = 0;
  bool accepted = false;
  bool sent_context_text = false;
  bool finished = false;
  bool holding = false;
  bool hold_events = false;
  bool hold_acceptance = false;
  bool severed = false;

  bool current(std::uint32_t socket) const noexcept { return socket == opened; }
};

// The tap's shared part: the state, its mutex and the wake-up. A waiter
// subscribes to the wake-up before it locks and checks, so a change made
// between its check and its wait still wakes it.
struct TapShared {
  explicit TapShared(bool replayed_tap) : replayed(replayed_tap) {}

  // Wakes the tap's own waiters and a test's waits.
  void wake() {
    wakeup.send(std::monostate{});
    async::test_changes().notify();
  }

  // The recorders; under the mutex.
  void received_locked(std::uint32_t socket, const Item& item) {
    if (!state.current(socket)) return;
    if (!item) {
      if (!state.server) state.server = verdict_name(item.error());
      state.finished = true;
      return;
    }
    const auto message = message_of(*item);
    if (!message) return;
    if (!state.session_id) state.session_id = text_of(message->document.get("sessionId"));
    const auto type = message->type();
    if (type == "sessionAccepted") {
      state.accepted = true;
    } else if (type == "sessionCompleted") {
      if (!state.server) state.server = "sessionCompleted." + text_of(message->payload().get("outcome")).value_or("");
      state.finished = true;
    } else if (type == "error") {
      if (!state.server) {
        const auto* error = message->payload().get("error");
        state.server = "error." + (error ? text_of(error->get("_tag")).value_or("") : std::string());
      }
      state.finished = true;
    }
  }

  void sent_locked(std::uint32_t socket, const WebSocketFrame& frame) {
    if (!state.current(socket)) return;
    if (frame.is_binary()) {
      add_saturating(state.sent_chunks);
      if (frame.bytes.empty()) return;
      const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(frame.bytes.data()), frame.bytes.size());
      const auto decoded = protocol::AudioFrame::decode(bytes, bytes[0]);
      if (decoded) add_saturating(state.sent_bytes, decoded->pcm.size());
      return;
    }
    const auto message = message_of(frame);
    if (!message) return;
    const auto type = message->type();
    if (type == "audioEnded") {
      add_saturating(state.ended_audio);
    } else if (type == "actionResult") {
      add_saturating(state.results_sent);
    } else if (type == "sessionStarted") {
      const auto* context = message->payload().get("context");
      const auto before = context ? text_of(context->get("before")) : std::nullopt;
      state.sent_context_text = before && !before->empty();
    }
  }

  const bool replayed;
  std::mutex mutex;
  TapState state;
  async::watch::Sender<std::monostate> wakeup{std::monostate{}};
};

// Every awaited operation is named before its co_await: temporaries that
// live across one are not destroyed reliably by this compiler.

// Moves what the real channel receives into the tap's queue until the
// connection stops, the channel is retired or the tap is severed.
boost::asio::awaitable<void> pump(std::shared_ptr<TapShared> tap, std::shared_ptr<TapConnection> connection,
                                  std::uint32_t socket) {
  for (;;) {
    auto racing = async::race(connection->stopped(), connection->inner->receive());
    auto raced = co_await std::move(racing);
    if (raced.index() == 0) co_return;
    Item item = std::get<1>(std::move(raced));
    const bool error = !item.has_value();
    {
      std::lock_guard lock(tap->mutex);
      if (tap->state.severed || !tap->state.current(socket)) co_return;
      if (error) connection->store(item.error());
      tap->state.queue.push_back(std::move(item));
    }
    tap->wake();
    if (error) co_return;
  }
}

// Tells a test's waits that an uplink recorded its capture's start or ended.
void tell_tests() { async::test_changes().notify(); }

class TapChannel final : public WebSocketChannel {
 public:
  TapChannel(const std::shared_ptr<TapShared>& tap, std::shared_ptr<TapConnection> connection, std::uint32_t socket)
      : tap_(tap), connection_(std::move(connection)), socket_(socket) {}

  std::string debug() const override { return "TapChannel"; }

  boost::asio::awaitable<Sent> send(WebSocketFrame frame) override {
    return send_authorized(std::move(frame), [] { return true; });
  }

  boost::asio::awaitable<Sent> send_authorized(WebSocketFrame frame, SendAuthorization authorized) override {
    const auto tap = tap_.lock();
    if (!tap) co_return std::unexpected(synthetic_disconnect());
    for (;;) {
      auto wakeup = tap->wakeup.subscribe();
      const auto step = send_step(*tap, frame.is_binary());
      if (step.refusal) co_return std::unexpected(*step.refusal);
      if (!step.held) break;
      auto racing = async::race(wakeup.changed(), connection_->stopped());
      (void)co_await std::move(racing);
      std::lock_guard waiting(connection_->waiting_mutex);
      if (connection_->waiting > 0) --connection_->waiting;
    }
    WebSocketFrame kept = frame;
    auto sending = connection_->inner->send_authorized(std::move(frame), std::move(authorized));
    auto outcome = co_await std::move(sending);
    if (outcome) {
      std::lock_guard lock(tap->mutex);
      tap->sent_locked(socket_, kept);
    } else {
      connection_->store(outcome.error());
      tap->wake();
    }
    co_return outcome;
  }

  boost::asio::awaitable<Item> receive() override {
    const auto tap = tap_.lock();
    if (!tap) co_return std::unexpected(synthetic_disconnect());
    for (;;) {
      auto wakeup = tap->wakeup.subscribe();
      if (auto item = receive_step(*tap)) co_return std::move(*item);
      (void)co_await wakeup.changed();
    }
  }

  void close(std::uint16_t code) override {
    connection_->inner->close(code);
    connection_->locally_cancelled.store(true, std::memory_order_release);
    connection_->store(ClientError::cancelled());
    if (const auto tap = tap_.lock()) tap->wake();
  }

  void abort() override {
    const auto tap = tap_.lock();
    if (tap) {
      std::lock_guard lock(tap->mutex);
      if (tap->state.current(socket_)) add_saturating(tap->state.aborted);
    }
    connection_->locally_cancelled.store(true, std::memory_order_release);
    connection_->store(ClientError::cancelled());
    connection_->inner->abort();
    if (tap) tap->wake();
  }

 private:
  struct SendStep {
    std::optional<ClientError> refusal;
    bool held = false;
  };

  // Whether a send may go now, must wait (counted as waiting), or is refused.
  SendStep send_step(TapShared& shared, bool audio) {
    std::lock_guard lock(shared.mutex);
    auto& state = shared.state;
    if (state.severed || !state.current(socket_)) return {synthetic_disconnect(), false};
    if (auto failure = connection_->failure()) return {std::move(failure), false};
    if (!audio || !state.holding) return {};
    std::lock_guard waiting(connection_->waiting_mutex);
    add_saturating(connection_->waiting);
    return {std::nullopt, true};
  }

  // What receive answers now, recorded; none while it must wait.
  std::optional<Item> receive_step(TapShared& shared) {
    std::lock_guard lock(shared.mutex);
    auto& state = shared.state;
    if (!state.current(socket_)) return Item(std::unexpected(synthetic_disconnect()));
    const auto answer = [&](Item item) {
      shared.received_locked(socket_, item);
      return item;
    };
    if (state.severed) return answer(std::unexpected(synthetic_disconnect()));
    const auto failure = connection_->failure();
    if (failure && failure->is<ClientError::Cancelled>()) return answer(std::unexpected(*failure));
    const bool held =
        state.hold_events || (state.hold_acceptance && !state.queue.empty() && is_acceptance(state.queue.front()));
    if (!held && !state.queue.empty()) {
      Item item = std::move(state.queue.front());
      state.queue.pop_front();
      return answer(std::move(item));
    }
    if (state.queue.empty() && failure) return answer(std::unexpected(*failure));
    return std::nullopt;
  }

  // Weak: the tap keeps the latest uplink, whose transport may hold this
  // channel; the core holds the tap for as long as it opens channels.
  const std::weak_ptr<TapShared> tap_;
  const std::shared_ptr<TapConnection> connection_;
  const std::uint32_t socket_;
};

class TapConnector final : public WebSocketConnector {
 public:
  TapConnector(std::shared_ptr<const WebSocketConnector> inner, std::shared_ptr<TapShared> tap,
               std::optional<async::RuntimeHandle> runtime)
      : inner_(std::move(inner)), tap_(std::move(tap)), runtime_(std::move(runtime)) {}

  std::string debug() const override { return "TapConnector"; }

  boost::asio::awaitable<std::expected<std::shared_ptr<WebSocketChannel>, ClientError>> connect(
      const client::SignedRequest& request, std::size_t max_message_bytes) const override {
    auto connecting = inner_->connect(request, max_message_bytes);
    auto made = co_await std::move(connecting);
    if (!made) co_return std::unexpected(std::move(made.error()));
    auto connection = std::make_shared<TapConnection>(std::move(*made));
    std::shared_ptr<TapConnection> previous;
    std::uint32_t socket = 0;
    {
      std::lock_guard lock(tap_->mutex);
      auto& state = tap_->state;
      TapState fresh;
      fresh.uplink = std::move(state.uplink);
      fresh.opened = state.opened;
      add_saturating(fresh.opened);
      fresh.holding = state.holding;
      fresh.hold_events = state.hold_events;
      fresh.hold_acceptance = state.hold_acceptance;
      previous = std::exchange(state.connection, nullptr);
      fresh.connection = connection;
      state = std::move(fresh);
      socket = state.opened;
    }
    if (previous) {
      previous->store(synthetic_disconnect());
      previous->inner->abort();
    }
    tap_->wake();
    // The pump waits on what its own frame holds; only its runtime's
    // shutdown ends such a wait, so it is a task of that runtime.
    if (runtime_) {
      (void)runtime_->spawn(pump(tap_, connection, socket));
    } else {
      const auto executor = co_await boost::asio::this_coro::executor;
      boost::asio::co_spawn(executor, pump(tap_, connection, socket), boost::asio::detached);
    }
    co_return std::make_shared<TapChannel>(tap_, std::move(connection), socket);
  }

 private:
  const std::shared_ptr<const WebSocketConnector> inner_;
  const std::shared_ptr<TapShared> tap_;
  const std::optional<async::RuntimeHandle> runtime_;
};

class LiveTap final : public harness::LiveTapObject,
                      public session::ports::UplinkWatch,
                      public std::enable_shared_from_this<LiveTap> {
 public:
  explicit LiveTap(bool replayed) : tap_(std::make_shared<TapShared>(replayed)) {}

  bool replayed() const override { return tap_->replayed; }
  std::shared_ptr<const WebSocketConnector> connector(std::shared_ptr<const WebSocketConnector> inner,
                                                      std::optional<async::RuntimeHandle> runtime) override {
    return std::make_shared<const TapConnector>(std::move(inner), tap_, std::move(runtime));
  }
  std::shared_ptr<session::ports::UplinkWatch> uplink_watch() override { return shared_from_this(); }

  std::string debug() const override { return "LiveTap"; }
  void made(std::shared_ptr<audio::uplink::AudioUplink> uplink) override {
    if (!uplink) return;
    // Listened to before the uplink is published, so that a wait that reads
    // it once published is told of every later change.
    uplink->listen_changes(&tell_tests);
    {
      std::lock_guard lock(tap_->mutex);
      tap_->state.uplink = *uplink;
    }
    tap_->wake();
  }

  std::optional<std::shared_ptr<harness::CoreAudioProbeObject>> audio_probe(
      std::shared_ptr<generated::MicCapture> microphone, std::shared_ptr<generated::CaptureClock> clock,
      std::shared_ptr<generated::MicrophonePermission> permission, std::optional<std::uint32_t> dictation_ms) override {
    auto probe =
        make_audio_probe(AudioProbePorts{std::move(microphone), std::move(clock), std::move(permission)}, dictation_ms);
    if (!probe) return std::nullopt;
    made(std::make_shared<audio::uplink::AudioUplink>(probe->uplink()));
    return std::shared_ptr<harness::CoreAudioProbeObject>(std::move(probe));
  }
  std::shared_ptr<harness::CorePcmProbeObject> pcm_probe() override { return std::make_shared<PcmProbe>(); }

  void hold() override {
    std::lock_guard lock(tap_->mutex);
    tap_->state.holding = true;
  }
  void release() override {
    set([](TapState& state) { state.holding = false; });
  }
  void hold_events(bool hold) override {
    set([hold](TapState& state) { state.hold_events = hold; });
  }
  void forward() override {
    set([](TapState& state) { state.hold_events = false; });
  }
  void hold_acceptance(bool hold) override {
    set([hold](TapState& state) { state.hold_acceptance = hold; });
  }
  void sever() override {
    std::shared_ptr<TapConnection> connection;
    {
      std::lock_guard lock(tap_->mutex);
      tap_->state.severed = true;
      connection = tap_->state.connection;
    }
    if (connection) {
      connection->store(synthetic_disconnect());
      connection->inner->abort();
    }
    tap_->wake();
  }

  bool is_holding() override {
    std::lock_guard lock(tap_->mutex);
    const auto& connection = tap_->state.connection;
    if (!connection) return false;
    std::lock_guard waiting(connection->waiting_mutex);
    return connection->waiting > 0;
  }
  bool acceptance_held() override {
    std::lock_guard lock(tap_->mutex);
    const auto& state = tap_->state;
    if (!state.hold_acceptance || state.hold_events || state.severed || !state.connection) return false;
    const auto failure = state.connection->failure();
    if (failure && failure->is<ClientError::Cancelled>()) return false;
    return !state.queue.empty() && is_acceptance(state.queue.front());
  }
  bool accepted() override {
    return read([](const TapState& state) { return state.accepted; });
  }
  bool finished() override {
    return read([](const TapState& state) { return state.finished; });
  }
  bool sent_context_text() override {
    return read([](const TapState& state) { return state.sent_context_text; });
  }
  std::uint32_t aborted() override {
    return read([](const TapState& state) { return state.aborted; });
  }
  std::uint32_t ended_audio() override {
    return read([](const TapState& state) { return state.ended_audio; });
  }
  std::uint32_t opened() override {
    return read([](const TapState& state) { return state.opened; });
  }
  std::uint32_t results_sent() override {
    return read([](const TapState& state) { return state.results_sent; });
  }
  std::uint32_t sent_chunks() override {
    return read([](const TapState& state) { return state.sent_chunks; });
  }
  std::uint64_t sent_bytes() override {
    return read([](const TapState& state) { return state.sent_bytes; });
  }
  std::optional<std::string> session_id() override {
    return read([](const TapState& state) { return state.session_id; });
  }
  std::string server() override {
    return read([](const TapState& state) { return state.server.value_or("none"); });
  }

  std::int64_t held_chunks() override {
    return snapshot_read(-1, [](const auto& snapshot) { return clamped(snapshot.pending_chunks); });
  }
  std::int64_t unsent_bytes() override {
    return snapshot_read(-1, [](const auto& snapshot) { return clamped(snapshot.unsent_bytes); });
  }
  std::int64_t high_water_bytes() override {
    return snapshot_read(-1, [](const auto& snapshot) { return clamped(snapshot.peak_unsent_bytes); });
  }
  bool in_flight() override {
    return snapshot_read(false, [](const auto& snapshot) { return snapshot.in_flight; });
  }
  std::optional<std::string> queue_state() override {
    const auto uplink = current_uplink();
    if (!uplink) return std::nullopt;
    return queue_state_text(uplink->snapshot().state);
  }
  std::optional<std::string> uplink_end() override {
    const auto uplink = current_uplink();
    if (!uplink) return std::nullopt;
    const auto end = uplink->end();
    if (!end) return std::nullopt;
    return uplink_end_text(*end);
  }
  bool uplink_started() {
    const auto uplink = current_uplink();
    return uplink && uplink->start_report().has_value();
  }

 private:
  template <typename Change>
  void set(Change change) {
    {
      std::lock_guard lock(tap_->mutex);
      change(tap_->state);
    }
    tap_->wake();
  }
  template <typename Read>
  std::invoke_result_t<Read, const TapState&> read(Read field) {
    std::lock_guard lock(tap_->mutex);
    return field(tap_->state);
  }
  // One snapshot of the uplink's queue, taken under the tap's mutex.
  template <typename T, typename Read>
  T snapshot_read(T without, Read field) {
    std::lock_guard lock(tap_->mutex);
    if (!tap_->state.uplink) return without;
    return field(tap_->state.uplink->snapshot());
  }
  std::optional<audio::uplink::AudioUplink> current_uplink() {
    std::lock_guard lock(tap_->mutex);
    return tap_->state.uplink;
  }

  const std::shared_ptr<TapShared> tap_;
};

}  // namespace

std::shared_ptr<harness::LiveTapObject> live_tap(bool replayed) { return std::make_shared<LiveTap>(replayed); }

bool uplink_started(harness::LiveTapObject& tap) {
  auto* made = dynamic_cast<LiveTap*>(&tap);
  return made != nullptr && made->uplink_started();
}

std::string verdict_name(const ClientError& error) {
  static constexpr const char* names[] = {"api",          "upgradeRefused",    "incompatible",  "session",
                                          "disconnected", "outcomeUnknown",    "indeterminate", "transport",
                                          "cancelled",    "protocolViolation", "local",         "identity"};
  static_assert(std::size(names) == std::variant_size_v<ClientError::Value>);
  return names[error.value().index()];
}

std::string queue_state_text(const audio::capture::UnsentAudioState& state) {
  using State = audio::capture::UnsentAudioState;
  return std::visit(
      [](const auto& value) -> std::string {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, State::Open>) return "open";
        if constexpr (std::is_same_v<Case, State::Finished>) return "finished";
        if constexpr (std::is_same_v<Case, State::Overflowed>) return "overflowed";
        if constexpr (std::is_same_v<Case, State::Failed>) return "failed";
        if constexpr (std::is_same_v<Case, State::Discarded>) return "discarded";
      },
      state.value);
}

namespace {

std::string capture_failure_text(const audio::capture::AudioCaptureFailure& failure) {
  using Failure = audio::capture::AudioCaptureFailure;
  if (const auto* input = std::get_if<Failure::Input>(&failure.value)) {
    static constexpr const char* inputs[] = {"notAuthorized",     "noInput",          "chosenInputMissing",
                                             "inputDisconnected", "inputUnavailable", "captureFailed"};
    static_assert(std::size(inputs) == std::variant_size_v<decltype(input->failure.value)>);
    return inputs[input->failure.value.index()];
  }
  if (std::holds_alternative<Failure::UnsupportedFormat>(failure.value)) return "unsupportedFormat";
  return "overflow";
}

}  // namespace

std::string uplink_end_text(const audio::uplink::AudioUplinkEnd& end) {
  using End = audio::uplink::AudioUplinkEnd;
  using audio::uplink::UplinkCancel;
  using audio::uplink::UplinkFailure;
  if (const auto* finished = std::get_if<End::Finished>(&end.value)) {
    return finished->ended_by == audio::capture::CaptureEndedBy::Release ? "finished.release"
                                                                         : "finished.durationLimit";
  }
  if (const auto* cancelled = std::get_if<End::Cancelled>(&end.value)) {
    switch (cancelled->reason) {
      case UplinkCancel::User:
        return "cancelled.user";
      case UplinkCancel::HoldCancelled:
        return "cancelled.holdCancelled";
      case UplinkCancel::Disconnected:
        return "cancelled.disconnected";
      case UplinkCancel::SessionEnded:
        return "cancelled.sessionEnded";
      case UplinkCancel::CaptureCancelled:
        return "cancelled.captureCancelled";
    }
    return "cancelled.";
  }
  const auto& failure = std::get<End::Failed>(end.value).failure;
  if (const auto* unsent = std::get_if<UplinkFailure::UnsentAudio>(&failure.value)) {
    return unsent->streaming ? "failed.unsentAudio.streaming" : "failed.unsentAudio.awaitingAcceptance";
  }
  if (const auto* capture = std::get_if<UplinkFailure::Capture>(&failure.value)) {
    return "failed.capture." + capture_failure_text(capture->failure);
  }
  if (std::holds_alternative<UplinkFailure::Transport>(failure.value)) return "failed.transport";
  return "failed.internalGap";
}

}  // namespace velunor::ffi::testing
