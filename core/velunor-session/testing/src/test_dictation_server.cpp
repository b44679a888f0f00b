#include "velunor/session/testing/test_dictation_server.hpp"

#include <cstdio>
#include <limits>
#include <utility>

#include "velunor/async/changes.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::session::testing {

namespace generated = protocol::generated;
using client::error::ClientError;

namespace {

class ChannelEvents final : public ports::LiveEvents {
 public:
  explicit ChannelEvents(async::mpsc::Receiver<ports::LiveItem> receiver) : receiver_(std::move(receiver)) {}
  boost::asio::awaitable<std::optional<ports::LiveItem>> next() override { return receiver_.receive(); }

 private:
  async::mpsc::Receiver<ports::LiveItem> receiver_;
};

std::optional<generated::EventId> event_id(std::uint64_t sequence) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%012llu", static_cast<unsigned long long>(sequence));
  auto id = generated::EventId::make(
      protocol::runtime::NativeText::from_text(std::string("00000000-0000-4000-8000-") + digits));
  if (!id) return std::nullopt;
  return std::move(*id);
}

std::uint32_t saturated(std::size_t count) {
  return count > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(count);
}

}  // namespace

ClientError TestLiveFailure::error() const {
  struct Convert {
    ClientError operator()(const Disconnected&) const { return ClientError::Disconnected{std::nullopt, std::nullopt}; }
    ClientError operator()(const OutcomeUnknown& unknown) const {
      return ClientError::OutcomeUnknown{unknown.action_id};
    }
    ClientError operator()(const TransportUnavailable&) const {
      return ClientError::transport(client::error::TransportFailure::unavailable);
    }
    ClientError operator()(const Session& session) const { return ClientError::Session{session.failure, std::nullopt}; }
    ClientError operator()(const Cancelled&) const { return ClientError::cancelled(); }
  };
  return std::visit(Convert{}, value);
}

ScriptedLive::ScriptedLive(generated::SessionId session_id, generated::AgentCapabilities accepted)
    : session_id_(std::move(session_id)), accepted_(std::move(accepted)) {
  auto [sender, receiver] = async::mpsc::unbounded_channel<ports::LiveItem>();
  events_.emplace(std::move(sender));
  receiver_.emplace(std::move(receiver));
}

void ScriptedLive::fail(ClientError error) {
  std::optional<async::mpsc::UnboundedSender<ports::LiveItem>> events;
  {
    const async::TellsOnExit tells;
    const std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    if (events_) {
      events.emplace(std::move(*events_));
      events_.reset();
    }
  }
  if (events) (void)events->send(std::unexpected(std::move(error)));
}

std::expected<void, TestLiveError> ScriptedLive::deliver(generated::ServerPayload payload) {
  const async::TellsOnExit tells;
  const std::lock_guard lock(mutex_);
  if (finished_) return {};
  const std::uint64_t sequence = ++sequence_;
  const auto id = event_id(sequence);
  if (!id) return std::unexpected(TestLiveError::Undecodable);
  const bool completes = std::holds_alternative<generated::SessionCompleted>(payload.value());
  auto version = generated::ProtocolVersion::make(1);
  if (!version) return std::unexpected(TestLiveError::Undecodable);
  auto event =
      generated::ServerEvent::make(*version, session_id_, *id, static_cast<std::int64_t>(sequence), std::move(payload));
  if (!event) return std::unexpected(TestLiveError::Undecodable);
  if (events_) (void)events_->send(std::move(*event));
  if (completes) {
    finished_ = true;
    events_.reset();
  }
  return {};
}

ScriptedLive::Record ScriptedLive::record() const {
  const std::lock_guard lock(mutex_);
  return record_;
}

std::unique_ptr<ports::LiveEvents> ScriptedLive::take_events() {
  const std::lock_guard lock(mutex_);
  if (!receiver_) return nullptr;
  auto receiver = std::move(*receiver_);
  receiver_.reset();
  return std::make_unique<ChannelEvents>(std::move(receiver));
}

boost::asio::awaitable<std::expected<generated::SessionId, ClientError>> ScriptedLive::start(
    generated::SessionStarted started) {
  {
    const async::TellsOnExit tells;
    const std::lock_guard lock(mutex_);
    record_.openings.push_back(protocol::runtime::schema::canonical_bytes(started));
  }
  co_return session_id_;
}

boost::asio::awaitable<std::expected<generated::SessionId, ClientError>> ScriptedLive::start_selected(
    generated::PlatformSessionStarted started) {
  {
    const async::TellsOnExit tells;
    const std::lock_guard lock(mutex_);
    record_.openings.push_back(protocol::runtime::schema::canonical_bytes(started));
  }
  co_return session_id_;
}

void ScriptedLive::bind_application_policy(client::live::ApplicationPolicyGate) {}

boost::asio::awaitable<std::expected<void, ClientError>> ScriptedLive::send_audio(std::vector<std::uint8_t> pcm) {
  const async::TellsOnExit tells;
  const std::lock_guard lock(mutex_);
  if (finished_) co_return std::unexpected(ClientError::cancelled());
  ++record_.frames;
  record_.audio.insert(record_.audio.end(), pcm.begin(), pcm.end());
  co_return std::expected<void, ClientError>();
}

boost::asio::awaitable<std::expected<void, ClientError>> ScriptedLive::end_audio() {
  {
    const async::TellsOnExit tells;
    const std::lock_guard lock(mutex_);
    ++record_.ends;
  }
  co_return std::expected<void, ClientError>();
}

boost::asio::awaitable<std::expected<void, ClientError>> ScriptedLive::send_action_result(
    generated::ActionResult result) {
  const async::TellsOnExit tells;
  const std::lock_guard lock(mutex_);
  if (finished_) co_return std::unexpected(ClientError::cancelled());
  record_.results.push_back(std::move(result));
  co_return std::expected<void, ClientError>();
}

boost::asio::awaitable<void> ScriptedLive::cancel() {
  {
    const async::TellsOnExit tells;
    const std::lock_guard lock(mutex_);
    ++record_.cancels;
  }
  const auto json = protocol::json::scanner::parse(R"({"_tag":"SessionCancelled","reason":"clientCancelled"})");
  auto failure = generated::SessionFailure::decode(*json, {}, protocol::runtime::Context{});
  fail(ClientError::Session{std::move(*failure), std::nullopt});
  co_return;
}

void ScriptedLive::abort() {
  {
    const async::TellsOnExit tells;
    const std::lock_guard lock(mutex_);
    ++record_.aborts;
  }
  fail(ClientError::cancelled());
}

bool ScriptedLive::is_live() const {
  const std::lock_guard lock(mutex_);
  return !finished_;
}

std::optional<generated::AgentCapabilities> ScriptedLive::accepted_capabilities() const { return accepted_; }

const generated::SessionId& TestDictationServer::session_id() {
  static const generated::SessionId id =
      generated::SessionId::make(protocol::runtime::NativeText::from_text("0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01"))
          .value();
  return id;
}

std::shared_ptr<TestDictationServer> TestDictationServer::make() {
  return std::shared_ptr<TestDictationServer>(new TestDictationServer());
}

std::expected<void, TestLiveError> TestDictationServer::emit(std::string_view json) {
  auto payload = protocol::runtime::schema::decode_canonical<generated::ServerPayload>(json);
  if (!payload) return std::unexpected(TestLiveError::Undecodable);
  const auto session = latest();
  if (!session) return std::unexpected(TestLiveError::NoSession);
  return session->deliver(std::move(*payload));
}

std::expected<void, TestLiveError> TestDictationServer::fail(const TestLiveFailure& failure) {
  ClientError error = failure.error();
  const auto session = latest();
  if (!session) return std::unexpected(TestLiveError::NoSession);
  session->fail(std::move(error));
  return {};
}

void TestDictationServer::hold(std::optional<generated::Preferences> preferences,
                               std::optional<async::Duration> confirmed_ago) {
  const std::lock_guard lock(mutex_);
  held_ = std::move(preferences);
  confirmed_ago_ = confirmed_ago;
}

void TestDictationServer::admit() {
  std::vector<async::oneshot::Sender<std::monostate>> waiting;
  {
    const std::lock_guard lock(mutex_);
    waiting.swap(waiting_);
  }
  for (auto& signal : waiting) (void)signal.send(std::monostate{});
}

void TestDictationServer::set_immediate(bool immediate) {
  const std::lock_guard lock(mutex_);
  immediate_ = immediate;
}

void TestDictationServer::set_open_failure(const std::optional<TestLiveFailure>& failure) {
  std::optional<ClientError> error;
  if (failure) error = failure->error();
  const std::lock_guard lock(mutex_);
  open_failure_ = std::move(error);
}

std::uint32_t TestDictationServer::opened_count() const {
  const std::lock_guard lock(mutex_);
  return saturated(sessions_.size());
}

std::uint32_t TestDictationServer::evidence_reads() const {
  const std::lock_guard lock(mutex_);
  return evidence_reads_;
}

std::shared_ptr<ScriptedLive> TestDictationServer::latest() const {
  const std::lock_guard lock(mutex_);
  return sessions_.empty() ? nullptr : sessions_.back();
}

ScriptedLive::Record TestDictationServer::latest_record() const {
  const auto session = latest();
  return session ? session->record() : ScriptedLive::Record{};
}

std::vector<std::uint8_t> TestDictationServer::sent_audio() const { return latest_record().audio; }
std::uint32_t TestDictationServer::audio_frames() const { return latest_record().frames; }
std::uint32_t TestDictationServer::audio_ended() const { return latest_record().ends; }
std::uint32_t TestDictationServer::cancelled() const { return latest_record().cancels; }
std::uint32_t TestDictationServer::aborted() const { return latest_record().aborts; }

std::vector<std::string> TestDictationServer::started() const {
  std::vector<std::string> texts;
  for (const auto& bytes : latest_record().openings) {
    texts.push_back(protocol::text::utf8_from_utf16(protocol::text::utf16_from_utf8(bytes)));
  }
  return texts;
}

std::vector<generated::ActionResult> TestDictationServer::action_results() const { return latest_record().results; }

std::string TestDictationServer::debug() const {
  const std::lock_guard lock(mutex_);
  return "TestDictationServer { sessions: " + std::to_string(sessions_.size()) +
         ", evidence_reads: " + std::to_string(evidence_reads_) + " }";
}

boost::asio::awaitable<std::expected<std::shared_ptr<ports::LiveSession>, ClientError>> TestDictationServer::open(
    generated::AgentCapabilities capabilities, std::optional<async::Duration>) {
  std::optional<async::oneshot::Receiver<std::monostate>> admission;
  {
    const std::lock_guard lock(mutex_);
    if (!immediate_) {
      auto [sender, receiver] = async::oneshot::channel<std::monostate>();
      waiting_.push_back(std::move(sender));
      admission.emplace(std::move(receiver));
    }
  }
  if (admission) (void)co_await admission->receive();
  const async::TellsOnExit tells;
  const std::lock_guard lock(mutex_);
  if (open_failure_) co_return std::unexpected(*open_failure_);
  auto session = std::make_shared<ScriptedLive>(session_id(), std::move(capabilities));
  sessions_.push_back(session);
  co_return std::shared_ptr<ports::LiveSession>(std::move(session));
}

boost::asio::awaitable<std::optional<target::HeldPreferences>> TestDictationServer::evidence() {
  const async::TellsOnExit tells;
  const std::lock_guard lock(mutex_);
  ++evidence_reads_;
  if (!held_) co_return std::nullopt;
  co_return target::HeldPreferences::of(*held_, confirmed_ago_);
}

boost::asio::awaitable<std::expected<void, ClientError>> TestDictationServer::refresh_preferences() {
  co_return std::expected<void, ClientError>();
}

boost::asio::awaitable<std::expected<void, ClientError>> TestDictationServer::bootstrap() {
  co_return std::expected<void, ClientError>();
}

boost::asio::awaitable<void> TestDictationServer::observe(ClientError) { co_return; }

std::optional<async::watch::Receiver<std::uint64_t>> TestDictationServer::preference_changes() { return std::nullopt; }

}  // namespace velunor::session::testing
