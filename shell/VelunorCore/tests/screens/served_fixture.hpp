#pragma once

// The full test core with its client on a scripted loopback server: the
// device enrolled, then every content screen's source answered (bootstrap,
// preferences, usage summary, dictionary and snippets pages, the template
// library, a problem report's receipt), so that each screen reaches its
// real model and source through the shell's binding.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "VelunorCore/generated/client_handles_objects.hpp"
#include "run_awaitable.hpp"
#include "screens/screen_fixture.hpp"
#include "support/bootstrap_samples.hpp"
#include "support/library_samples.hpp"
#include "velunor/client/testing/test_http_server.hpp"

namespace VelunorCore::testing::screens {

struct ServedCore : ScreenCore {
  using Reply = ::velunor::client::testing::HttpReply;
  using Request = ::velunor::client::testing::RecordedRequest;

  static constexpr const char* kReceipt =
      R"({"reportId":"7d444840-9dc0-41d7-b2f1-8b4b2c6e7f10","status":"received","createdAt":"2026-01-02T03:04:05Z"})";

  // Once `maintenance` is set, the bootstrap says the service is being
  // updated.
  Reply answer(const Request& request) const {
    namespace bootstrap = ::velunor::client::testing::bootstrap_samples;
    namespace library = ::velunor::client::testing::library_samples;
    const auto& at = request.target;
    if (request.method == "POST" && at == "/v1/problem-reports") return Reply::with_status(201, kReceipt);
    if (request.method != "GET") return Reply::with_status(404, R"({"_tag":"NotFound"})");
    if (at.starts_with("/v1/bootstrap")) {
      return Reply::with_status(
          200, bootstrap::body("[" + bootstrap::device(bootstrap::kFirstDevice) + "]",
                               R"(,"policyContract":"api-policy-2")" + std::string(bootstrap::kCapabilities) +
                                   (maintenance ? bootstrap::readiness("ready", "maintenance") : std::string())));
    }
    if (at.starts_with("/v1/preferences")) return Reply::with_status(200, bootstrap::preferences());
    if (at.starts_with("/v1/usage/summary")) {
      return Reply::with_status(
          200, R"({"period":{"start":"2024-05-01T00:00:00Z","end":"2024-06-01T00:00:00Z"},)"
               R"("entries":[{"metric":"words","unit":"words","quantity":1200}],)"
               R"("display":{"periodKind":"calendarMonth","words":1200,"dictationMinutes":9,"wordsPerMinute":133,)"
               R"("empty":false}})");
    }
    if (at.starts_with("/v1/dictionary")) {
      return Reply::with_status(200, library::page({library::entry(1, "alpha")}, std::nullopt, 1));
    }
    if (at.starts_with("/v1/snippets")) {
      return Reply::with_status(200, library::page({library::snippet(1, "sign off", "Kind regards")}, std::nullopt, 1));
    }
    if (at.starts_with("/v1/templates")) return Reply::with_status(200, library::templates_response(3));
    return Reply::with_status(404, R"({"_tag":"NotFound"})");
  }

  // The full core, its device enrolled; the server then answers every
  // source of the screens.
  std::shared_ptr<Core> served() {
    namespace bootstrap = ::velunor::client::testing::bootstrap_samples;
    auto core = full(server.port());
    if (!core) return nullptr;
    server.push(Reply::with_status(201, bootstrap::device(bootstrap::kFirstDevice)));
    const auto enrolled = run((*core->account())->enrollDevice("Studio", std::nullopt, std::nullopt));
    if (!enrolled) {
      ADD_FAILURE() << "the device was not enrolled";
      return nullptr;
    }
    enrolment = server.requests().size();
    server.respond_with([this](const Request& request) { return answer(request); });
    return core;
  }

  // The requests the screens made, as "METHOD target".
  std::vector<std::string> asked() const {
    std::vector<std::string> out;
    const auto all = server.requests();
    for (std::size_t i = enrolment; i < all.size(); ++i) out.push_back(all[i].method + " " + all[i].target);
    return out;
  }

  std::atomic<bool> maintenance{false};
  ::velunor::client::testing::TestHttpServer server;
  std::size_t enrolment = 0;
};

}  // namespace VelunorCore::testing::screens
