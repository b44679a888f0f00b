#include "velunor/session/testing/live_dictation_rig.hpp"

#include <stdexcept>

#include "velunor/async/wall_clock.hpp"
#include "velunor/client/ports/identifier_source.hpp"
#include "velunor/client/testing/loopback_dictation_client.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/session/adapters/client_live_opening.hpp"
#include "velunor/session/platform.hpp"

namespace velunor::session::testing {

// The executor as the session sees it, noting when each execution answered.
class LiveDictationRig::StampedInserter final : public ports::TextInserter {
 public:
  explicit StampedInserter(std::shared_ptr<InMemoryExecutor> executor) : executor_(std::move(executor)) {}

  boost::asio::awaitable<execution::ActionExecution> execute(protocol::generated::DictationAction action,
                                                             target::CapturedTarget target,
                                                             target::RevalidationSnapshot snapshot,
                                                             target::TargetSignals signals,
                                                             std::shared_ptr<execution::ActionLease> lease) override {
    auto executing = executor_->execute(std::move(action), std::move(target), std::move(snapshot), std::move(signals),
                                        std::move(lease));
    auto answer = co_await std::move(executing);
    {
      const std::lock_guard lock(mutex_);
      answered_.push_back(std::chrono::steady_clock::now());
    }
    changed_.notify_all();
    co_return answer;
  }
  boost::asio::awaitable<ports::SwitchReply> switch_inserted(target::CapturedTarget target, std::string expected,
                                                             std::string replacement,
                                                             target::ContextGrant grant) override {
    auto switching =
        executor_->switch_inserted(std::move(target), std::move(expected), std::move(replacement), std::move(grant));
    co_return co_await std::move(switching);
  }

  std::optional<Instant> await(std::size_t count) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::minutes(1), [&] { return answered_.size() > count; })) {
      return std::nullopt;
    }
    return answered_[count];
  }

 private:
  std::shared_ptr<InMemoryExecutor> executor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Instant> answered_;
};

std::optional<LiveDictationRig::Instant> LiveDictationRig::await_execution(std::size_t count) {
  return stamped_->await(count);
}

LiveDictationRig::LiveDictationRig(bool tls, std::shared_ptr<async::ClientClock> session_clock,
                                   std::shared_ptr<ports::SessionObserver> observer,
                                   const client::testing::ConnectorWrap& wrap,
                                   std::shared_ptr<ports::UplinkWatch> uplinks)
    : runtime(async::CoreRuntime::with_workers(2, "velunor-core").value()),
      clock(std::move(session_clock)),
      peer(tls ? std::optional<client::testing::TestCertificate>(ca.issue_loopback()) : std::nullopt),
      field(InMemoryField::make(desktop_target(), protocol::text::utf16_from_utf8("Hello "), {6, 6})),
      executor(std::make_shared<InMemoryExecutor>(field, clock)),
      stamped_(std::make_shared<StampedInserter>(executor)) {
  auto made = client::testing::loopback_dictation_client(
      client::testing::loopback_configuration(peer.origin()), ca.certificate_pem(), clock, runtime->handle(),
      std::make_shared<client::ports::SystemIdentifierSource>(), wrap);
  if (!made) throw std::runtime_error("no live client: " + made.error().debug());
  client.emplace(std::move(*made));
  auto platform = SessionPlatform::make(MicrophoneSource{microphone, capture_clock}, permission, inputs, field)
                      .with_inserter(stamped_)
                      .with_observer(std::move(observer));
  if (uplinks) platform = std::move(platform).with_uplink_watch(std::move(uplinks));
  auto session_client = SessionClient::make(std::make_shared<adapters::ClientLiveOpening>(*client), account)
                            .with_clock(clock)
                            .with_wall_clock(std::make_shared<async::SystemWallClock>());
  session.emplace(
      VelunorSession::make(std::move(platform), std::move(session_client), SessionTimings{}, runtime->handle()));
}

LiveDictationRig::~LiveDictationRig() {
  session.reset();
  client.reset();
  // Nothing of the dictation may still run once the rig (and, in the run
  // program, the process) goes on to destroy what it used.
  runtime->shutdown_and_join();
}

}  // namespace velunor::session::testing
