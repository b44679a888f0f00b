#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/identity_fixture.hpp"
#include "support/running.hpp"
#include "velunor/client/testing/test_identity_provider.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/testing/test_http_server.hpp"

namespace velunor::client::testing {

// Answers the queued failures first, then sends through the real transport.
class FailingFirstTransport final : public http::HttpTransport {
 public:
  FailingFirstTransport(std::shared_ptr<const http::HttpTransport> real, std::vector<error::ClientError> failures)
      : real_(std::move(real)), failures_(failures.begin(), failures.end()) {}

  boost::asio::awaitable<http::SendResult> send(SignedRequest request) const override {
    auto sending = send_observed(std::move(request), nullptr);
    co_return co_await std::move(sending);
  }
  boost::asio::awaitable<http::SendResult> send_observed(SignedRequest request,
                                                         std::shared_ptr<http::CorrelationCell> cell) const override {
    std::optional<error::ClientError> failure;
    {
      std::lock_guard lock(mutex_);
      if (!failures_.empty()) {
        failure = failures_.front();
        failures_.pop_front();
      }
    }
    if (failure) co_return std::unexpected(*failure);
    auto sending = real_->send_observed(std::move(request), std::move(cell));
    co_return co_await std::move(sending);
  }

 private:
  std::shared_ptr<const http::HttpTransport> real_;
  mutable std::mutex mutex_;
  mutable std::deque<error::ClientError> failures_;
};

// A control client over the real HTTPS transport to a loopback server that
// trusts only this test's certificate authority. The device is enrolled in a
// sealed store over in-memory ports; retries wait on `clock`, whose jitter is
// the identity so that every wait is exact. The transport times its deadlines
// on a clock of its own that never moves.
class ControlHarness : public IdentityHarness {
 public:
  using PerformResult = control::ControlClient::PerformResult;

  ControlHarness() { enrol(); }

  void enrol() { ASSERT_TRUE(run(store->record_enrollment(device_id())).has_value()); }

  config::ClientConfiguration configuration() const {
    auto made = configuration_for(server.port());
    made.retry.jitter = [](async::Duration d) { return d; };
    return made;
  }
  static config::ClientConfiguration configuration_for(std::uint16_t port) {
    auto made = IdentityHarness::configuration();
    made.origin = *config::ApiOrigin::https("https://127.0.0.1:" + std::to_string(port));
    return made;
  }

  std::shared_ptr<const http::HttpTransport> real_transport() const {
    auto tls = tls::client_config_trusting_only(ca.certificate_pem());
    EXPECT_TRUE(tls);
    auto made = http::DefaultHttpTransport::create(*tls, transport_clock);
    EXPECT_TRUE(made);
    return std::make_shared<http::DefaultHttpTransport>(std::move(*made));
  }

  control::ControlClient client_over(std::shared_ptr<const http::HttpTransport> transport) const {
    auto made = control::ControlClient::make(configuration(), provider, store, std::move(transport), freshness, clock);
    EXPECT_TRUE(made) << made.error();
    return std::move(*made);
  }

  // A client whose calls are never retried, so that each refusal is one
  // request.
  std::shared_ptr<const control::ControlClient> single_attempt_client() const {
    auto single = configuration();
    single.retry.max_attempts = 1;
    auto made = control::ControlClient::make(single, provider, store, real_transport(), freshness, clock);
    EXPECT_TRUE(made) << made.error();
    return std::make_shared<const control::ControlClient>(std::move(*made));
  }

  // The device enrolled on this machine, none once its credentials are gone.
  std::optional<std::string> enrolled() {
    auto stored = run(store->stored_device_id());
    EXPECT_TRUE(stored);
    return stored && *stored ? std::optional((*stored)->text()) : std::nullopt;
  }

  // The target of an operation, with a value for its path parameter when the
  // template names one.
  static control::RequestTarget target_of(operations::ControlOperation operation) {
    const auto& path = operations::endpoint(operation).path;
    std::vector<http::endpoint_target::PathParameter> parameters;
    for (const std::string_view name : {"deviceId", "entryId", "snippetId"}) {
      if (path.find(":" + std::string(name)) != std::string::npos) parameters.emplace_back(name, "id-7");
    }
    auto made =
        control::ControlClient::target(operation, std::span<const control::RequestTarget::QueryPair>(), parameters);
    EXPECT_TRUE(made) << operation;
    return *made;
  }

  // Runs a call to its end; none when it was abandoned by an exception.
  template <class T>
  static boost::asio::awaitable<std::optional<T>> held(boost::asio::awaitable<T> call) {
    try {
      co_return co_await std::move(call);
    } catch (...) {
      co_return std::nullopt;
    }
  }

  PerformResult perform(operations::ControlOperation operation, std::string_view body = {},
                        control::SettlePredicate settle = control::never, control::RequestGate gate = nullptr) {
    const auto target = target_of(operation);
    return testing::run(held(client.perform(operation, target, body, std::move(settle), std::move(gate)))).value();
  }

  // Waits until the call sleeps on the client clock, then moves the clock.
  void advance_once_sleeping(async::Duration by) const {
    clock->wait_for_sleepers();
    clock->advance(by);
  }

  std::vector<RecordedRequest> requests() const { return server.requests(); }

  static std::string header(const RecordedRequest& request, std::string_view name) {
    for (const auto& h : request.headers) {
      if (h.name == name) return h.value;
    }
    return {};
  }
  static bool has_header(const RecordedRequest& request, std::string_view name) {
    for (const auto& h : request.headers) {
      if (h.name == name) return true;
    }
    return false;
  }

  TestCertificateAuthority ca;
  TestHttpServer server{ca.issue_loopback()};
  std::shared_ptr<async::TestClock> clock = std::make_shared<async::TestClock>();
  std::shared_ptr<async::TestClock> transport_clock = std::make_shared<async::TestClock>();
  std::shared_ptr<CountingIdentityProvider> provider = std::make_shared<CountingIdentityProvider>();
  std::shared_ptr<ports::ProofFreshness> freshness = std::make_shared<ports::SystemProofFreshness>();
  control::ControlClient client = client_over(real_transport());
};

struct ControlFixture : ::testing::Test, ControlHarness {};

}  // namespace velunor::client::testing
