#pragma once

// Test cores whose HTTP requests go to a harness hook of the shell, and the
// loopback server a hook forwards to.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/client_error_converters.hpp"
#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorCore/generated/http_hook_objects.hpp"
#include "VelunorCore/generated/testing_devices_objects.hpp"
#include "core/core_fixture.hpp"
#include "run_awaitable.hpp"
#include "support/bootstrap_samples.hpp"
#include "velunor/client/testing/test_http_server.hpp"

namespace VelunorCore::testing::hooked {

namespace samples = ::velunor::client::testing::bootstrap_samples;
using Bytes = std::vector<std::uint8_t>;
using ::velunor::client::testing::TestHttpServer;
using ServerReply = ::velunor::client::testing::HttpReply;

inline Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The device the server enrolls, as its answer lists it.
inline std::string deviceJson(std::string_view id = samples::kFirstDevice) { return samples::device(id); }

// A harness's hook: every request is recorded and handed to `answer`, which
// answers through the reply at once, keeps it for later, lets it go, or
// throws. The test waits on the requests it expects.
class ScriptedHook final : public HttpTransportHook {
 public:
  using Answer = std::function<void(const std::shared_ptr<HttpRequest>&, const std::shared_ptr<HttpReply>&)>;

  // Without `keepReplies` a reply the answer leaves alone is released when
  // the call returns.
  explicit ScriptedHook(Answer answer, bool keepReplies = true)
      : answer_(std::move(answer)), keepReplies_(keepReplies) {}

  std::expected<void, BoundaryError<PortFailure>> send(const std::shared_ptr<HttpRequest>& request,
                                                       const std::shared_ptr<HttpReply>& reply) override {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      if (keepReplies_) replies_.push_back(reply);
    }
    asked_.notify_all();
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      answer = answer_;
    }
    answer(request, reply);
    return {};
  }

  void answerWith(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

  // Blocks until `count` requests reached the hook.
  void waitForRequests(std::size_t count) {
    std::unique_lock lock(mutex_);
    asked_.wait(lock, [&] { return requests_.size() >= count; });
  }
  std::vector<std::shared_ptr<HttpRequest>> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The replies handed over so far; the hook keeps them until forgotten.
  std::vector<std::shared_ptr<HttpReply>> replies() const {
    std::lock_guard lock(mutex_);
    return replies_;
  }
  void forgetReplies() {
    std::vector<std::shared_ptr<HttpReply>> released;
    {
      std::lock_guard lock(mutex_);
      released.swap(replies_);
    }
  }
  // Lets every request wrapper go, before the core they belong to.
  void forgetRequests() {
    std::vector<std::shared_ptr<HttpRequest>> released;
    {
      std::lock_guard lock(mutex_);
      released.swap(requests_);
    }
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable asked_;
  Answer answer_;
  const bool keepReplies_;
  std::vector<std::shared_ptr<HttpRequest>> requests_;
  std::vector<std::shared_ptr<HttpReply>> replies_;
};

// Answers that a hook gives inline.
inline ScriptedHook::Answer finishing(std::uint16_t status, std::string body) {
  return [status, body = std::move(body)](const auto&, const std::shared_ptr<HttpReply>& reply) {
    reply->finish(HttpAnswer{status, bytesOf(body)});
  };
}

struct HookFixture : CoreFixture {
  // A core on the loopback server's port whose every request goes to `hook`,
  // on the clock given.
  std::shared_ptr<Core> hookedCore(const std::shared_ptr<ScriptedHook>& hook, TestClockMode clock) {
    auto testing = loopback(server.port());
    testing.clock = std::move(clock);
    testing.transport = hook;
    return built(config(std::nullopt, testing));
  }
  // A core that speaks to the loopback server directly.
  std::shared_ptr<Core> directCore(std::optional<TestClockMode> clock = std::nullopt) {
    auto testing = loopback(server.port());
    testing.clock = std::move(clock);
    return built(config(std::nullopt, testing));
  }

  static std::expected<PlatformDeviceValue, BoundaryError<ClientError>> enroll(
      const std::shared_ptr<Core>& core, std::optional<std::shared_ptr<CancelToken>> token = std::nullopt) {
    return run((*core->account())->enrollDevice("Studio", std::nullopt, std::move(token)));
  }

  // "success", the typed error's description, or the internal failure's.
  template <typename T>
  static std::string described(const std::expected<T, BoundaryError<ClientError>>& outcome) {
    if (outcome) return "success";
    if (const auto* typed = outcome.error().typed()) return describe(*typed);
    if (const auto* internal = outcome.error().internal()) return internal->what();
    return "refused name";
  }

  // Sends the request on to the loopback server from a thread of its own and
  // answers the reply with what came back, as a forwarding harness does.
  void relay(const std::shared_ptr<HttpRequest>& request, const std::shared_ptr<HttpReply>& reply) {
    std::lock_guard lock(workersMutex);
    workers.emplace_back([request, reply] {
      const auto answer = run(request->forward());
      if (answer) {
        reply->finish(*answer);
      } else {
        reply->fail(VelunorShellSupport::TransportFailure::unavailable);
      }
    });
  }

  void TearDown() override {
    std::vector<std::thread> running;
    {
      std::lock_guard lock(workersMutex);
      running.swap(workers);
    }
    for (auto& worker : running) worker.join();
    CoreFixture::TearDown();
  }

  TestHttpServer server;
  std::mutex workersMutex;
  std::vector<std::thread> workers;
};

}  // namespace VelunorCore::testing::hooked
