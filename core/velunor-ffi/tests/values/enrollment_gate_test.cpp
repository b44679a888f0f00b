// The setup flow's device gate and session end over the real client: the
// scripted control API on loopback HTTPS, the sealed key store, the snapshot
// cache in a temporary directory and the application policy state; the shell's
// description of this Mac is a C table that answers on a thread of its own.

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sample_buffers.hpp"
#include "support/platform_harness.hpp"
#include "values/value_tables.hpp"
#include "velunor/client/credentials/account_sign_out.hpp"
#include "velunor/ffi/generated/setup_ports_converters.hpp"
#include "velunor/ffi/generated/setup_screen_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/screens/setup/gate.hpp"
#include "velunor/ffi/screens/setup/session_end.hpp"

namespace velunor::ffi::screens::setup::gate_test {

namespace asio = boost::asio;
namespace samples = client::testing::bootstrap_samples;
using client::caching_control::CachingControlClient;
using client::caching_control::PlatformControlClient;
using client::enrollment::DeviceEnrollment;
using client::error::ClientError;
using client::testing::api_error;
using client::testing::HttpReply;
using features::generated::ThisDevice;
using features::setup::DeviceAddition;
using ffi::testing::Bytes;

constexpr std::string_view kEnroll = "/v1/devices/enroll";
constexpr std::string_view kConflict = R"({"_tag":"Conflict","reason":"deviceAlreadyEnrolled"})";
constexpr std::string_view kRevoked = R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})";
constexpr std::string_view kLimit = R"({"_tag":"LimitExceeded","resource":"devices","max":3})";
constexpr std::string_view kUnauthenticated = R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})";

// The shell's side of ThisDeviceFacts: every call is answered on the shell's
// own thread, which records the calling thread and the names it described.
struct FactsShell {
  asio::io_context main;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(main);
  std::thread thread{[this] { main.run(); }};
  std::mutex mutex;
  std::optional<std::string> host = "Studio Mac";
  std::vector<std::string> described;
  std::vector<std::thread::id> callers;
  int host_calls = 0;

  ~FactsShell() {
    work.reset();
    thread.join();
  }

  template <typename F>
  Bytes on_main(F answer) {
    {
      std::lock_guard lock(mutex);
      callers.push_back(std::this_thread::get_id());
    }
    return asio::post(main, asio::use_future([this, answer] {
                        std::lock_guard lock(mutex);
                        return answer();
                      }))
        .get();
  }
};
FactsShell* shell = nullptr;

const ThisDeviceFactsCallbackTable facts_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
      *result = ffi::testing::shell_buffer(shell->on_main([] {
        ++shell->host_calls;
        // An optional text: its presence byte, then the text.
        if (!shell->host) return Bytes{0};
        return ffi::testing::bytes({{1}, ffi::testing::text(*shell->host)});
      }));
      status->code = 0;
    },
    [](std::uint64_t, CoreBuffer name, CoreBuffer* result, CoreCallStatus* status) {
      const std::string asked = ffi::testing::text_of(name);
      *result = ffi::testing::shell_buffer(shell->on_main([asked] {
        shell->described.push_back(asked);
        return ffi::testing::lowered(ThisDevice{asked, "M4", "macOS 15.2"});
      }));
      status->code = 0;
    },
};

HttpReply enrolled_as(const protocol::generated::DeviceId& id) {
  return HttpReply::with_status(201, samples::device(id.text()));
}
HttpReply refusal(unsigned status, std::string_view body) { return HttpReply::with_status(status, std::string(body)); }

DeviceAddition needed(const std::string& name) {
  return DeviceAddition{DeviceAddition::NeedsApproval{ThisDevice{name, "M4", "macOS 15.2"}}};
}

struct EnrollmentGateTest : ::testing::Test, client::testing::PlatformHarness {
  EnrollmentGateTest() {
    shell = &facts;
    velunor_ffi_fn_init_callback_vtable_thisdevicefacts(&facts_table);
  }
  ~EnrollmentGateTest() override { shell = nullptr; }

  EnrollmentGate gate_over(DeviceEnrollment enrollment) {
    return EnrollmentGate(runtime->handle(), std::move(enrollment), std::string("15.2"),
                          Converter<std::shared_ptr<generated::ThisDeviceFacts>>::lift(9));
  }
  // A platform answer that lists the device `last` names.
  std::string listing(char last) const {
    return platform_answer(samples::kCapabilities, samples::device(device_id(last).text()));
  }
  std::string name_sent(std::size_t request) const {
    const auto body = api.requests("POST", kEnroll).at(request).body;
    const auto start = body.find(R"("name":")") + 8;
    return body.substr(start, body.find('"', start) - start);
  }

  FactsShell facts;
  EnrollmentGate gate = gate_over(DeviceEnrollment(client, platform, credentials));
};

TEST_F(EnrollmentGateTest, CheckTellsAnEnrolledMacFromOneToAdd) {
  struct Row {
    std::string name;
    bool recorded;
    bool refresh;
    std::optional<HttpReply> bootstrap;  // none: nothing may reach the server
    std::expected<DeviceAddition, ClientError> expected;
    std::optional<std::string> left_recorded;
    std::optional<bool> signed_in;  // none: left to the bootstrap's own settling
    std::vector<std::string> described;
  };
  const auto revoked = std::unexpected(api_error(kRevoked));
  const std::vector<Row> rows = {
      {"nothing recorded", false, false, std::nullopt, needed("Studio Mac"), std::nullopt, true, {"Studio Mac"}},
      {"listed",
       true,
       false,
       ok(platform_answer()),
       DeviceAddition{DeviceAddition::Enrolled{}},
       device_id().text(),
       true,
       {}},
      {"not listed",
       true,
       false,
       ok(listing('e')),
       std::unexpected(ClientError::protocol_violation()),
       device_id().text(),
       true,
       {}},
      // A revoked device seen afresh is forgotten and can be added again.
      {"revoked on refresh",
       true,
       true,
       refusal(401, kRevoked),
       needed("Studio Mac"),
       std::nullopt,
       std::nullopt,
       {"Studio Mac"}},
      // Otherwise the revocation tears the session down with it.
      {"revoked", true, false, refusal(401, kRevoked), revoked, std::nullopt, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    provider->signed_in = true;
    facts.described.clear();
    if (row.recorded && !enrolled()) {
      enrol();
    } else if (!row.recorded) {
      ASSERT_TRUE(run(store->destroy()));
    }
    client::testing::ScriptedControlApi scripted(server);
    if (row.bootstrap) {
      scripted.answer_in_turn("GET", kBootstrap, {*row.bootstrap});
    }
    const auto before = server.requests().size();

    EXPECT_EQ(finished(gate.check(row.refresh)), row.expected);
    EXPECT_EQ(enrolled(), row.left_recorded);
    if (row.signed_in) {
      EXPECT_EQ(provider->signed_in.load(), *row.signed_in);
    }
    EXPECT_EQ(facts.described, row.described);
    if (!row.bootstrap) {
      EXPECT_EQ(server.requests().size(), before);
    }
  }
}

TEST_F(EnrollmentGateTest, TheDeviceNameIsTheCleanedHostName) {
  struct Row {
    std::string name;
    std::optional<std::string> host;
    std::string described;
  };
  const std::string hundred = std::string(63, 'a') + " " + std::string(36, 'b');
  const std::vector<Row> rows = {
      {"absent", std::nullopt, "Mac"},
      {"controls and spaces", std::string("\x01 \t\x7f  \x1b"), "Mac"},
      {"100 characters", hundred, std::string(63, 'a')},
      {"padded", std::string("  Studio\x07 Mac "), "Studio Mac"},
  };
  ASSERT_TRUE(run(store->destroy()));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    facts.host = row.host;
    facts.described.clear();
    EXPECT_EQ(finished(gate.check(false)), needed(row.described));
    EXPECT_EQ(facts.described, std::vector{row.described});
  }
  EXPECT_TRUE(server.requests().empty()) << "an unenrolled Mac asks the server nothing";

  // The approval sends the same name when no device was shown, and the
  // shown device's name otherwise.
  api.answer_in_turn("POST", kEnroll, {enrolled_as(device_id('d'))});
  api.answer_in_turn("GET", kBootstrap, {ok(listing('d'))});
  facts.host = hundred;
  ASSERT_TRUE(finished(gate.approve(false, std::nullopt)));
  EXPECT_EQ(name_sent(0), std::string(63, 'a'));
  EXPECT_NE(api.requests("POST", kEnroll).at(0).body.find(R"("osVersion":"15.2")"), std::string::npos);
  ASSERT_TRUE(finished(gate.approve(false, ThisDevice{" Desk\x01 ", std::nullopt, std::nullopt})));
  EXPECT_EQ(name_sent(1), "Desk");
}

TEST_F(EnrollmentGateTest, ApprovalEnrolsWithAtMostOneRepairAndHandsOverTheBootstrap) {
  struct Row {
    std::string name;
    bool ensure;
    std::vector<HttpReply> enrolments;
    std::size_t requests;
    std::optional<std::string> error;  // none: approved as device 'd'
    int destroys;
    bool signed_in;
  };
  const std::vector<Row> rows = {
      {"stale, repaired", true, {refusal(409, kConflict), enrolled_as(device_id('d'))}, 2, std::nullopt, 1, true},
      {"stale twice", true, {refusal(409, kConflict), refusal(409, kConflict)}, 2, std::string(kConflict), 1, true},
      {"already enrolled without repair", false, {refusal(409, kConflict)}, 1, std::string(kConflict), 1, false},
      {"too many devices", true, {refusal(409, kLimit)}, 1, std::string(kLimit), 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!enrolled()) enrol();
    provider->signed_in = true;
    const int destroys = keys->destroys;
    client::testing::ScriptedControlApi scripted(server);
    scripted.answer_in_turn("POST", kEnroll, row.enrolments);
    scripted.answer_in_turn("GET", kBootstrap, {ok(listing('d'))});
    const auto before = scripted.count("POST", kEnroll);

    const auto approval = finished(gate.approve(row.ensure, ThisDevice{"Studio", std::nullopt, std::nullopt}));
    EXPECT_EQ(scripted.count("POST", kEnroll) - before, row.requests);
    EXPECT_EQ(keys->destroys - destroys, row.destroys);
    EXPECT_EQ(provider->signed_in.load(), row.signed_in);
    if (row.error) {
      EXPECT_EQ(approval, std::unexpected(api_error(*row.error)));
      continue;
    }
    ASSERT_TRUE(approval) << approval.error();
    EXPECT_EQ(approval->device_id, device_id('d').value().units);
    ASSERT_TRUE(approval->snapshot);
    EXPECT_EQ(approval->snapshot->devices().at(0).device_id(), device_id('d'));
    EXPECT_EQ(enrolled(), device_id('d').text());
  }
}

TEST_F(EnrollmentGateTest, ARefreshFailureFailsTheApprovalOnlyWhenTheSessionIsGone) {
  ASSERT_TRUE(run(store->destroy()));
  api.answer_in_turn("POST", kEnroll, {enrolled_as(device_id('d'))});
  api.answer_in_turn("GET", kBootstrap, {refusal(401, kUnauthenticated)});
  EXPECT_EQ(finished(gate.approve(true, std::nullopt)), std::unexpected(api_error(kUnauthenticated)));
  ASSERT_TRUE(run(store->destroy()));

  // A bootstrap that outlives its deadline leaves the enrolment standing.
  auto single = configuration();
  single.retry.max_attempts = 1;
  const auto refreshing =
      client::control::ControlClient::make(single, provider, store, real_transport(), freshness, clock);
  ASSERT_TRUE(refreshing);
  const auto coordinator = client::policy::PlatformSupportCoordinator::make(*refreshing, metadata(), provider, keys,
                                                                            state, runtime->handle());
  const EnrollmentGate lossy = gate_over(DeviceEnrollment(
      client, PlatformControlClient(CachingControlClient(*refreshing, cache, credentials), coordinator), credentials));
  api.answer_in_turn("POST", kEnroll, {enrolled_as(device_id('e'))});
  api.answer_in_turn("GET", kBootstrap, {HttpReply::stalling_at(client::testing::Point::BeforeReply)});
  client::testing::Running<std::optional<features::setup::DeviceApprovalAnswer>> approving(
      held(lossy.approve(true, std::nullopt)));
  ASSERT_TRUE(server.wait_until_stalled());
  transport_clock->wait_for_sleepers();
  transport_clock->advance(single.request_deadline);
  const auto approval = approving.get();
  server.release();
  ASSERT_TRUE(approval && *approval) << (approval ? approval->error() : ClientError::cancelled());
  EXPECT_EQ((*approval)->snapshot, std::nullopt);
  EXPECT_EQ((*approval)->device_id, device_id('e').value().units);
  EXPECT_EQ(enrolled(), device_id('e').text());
}

TEST_F(EnrollmentGateTest, ARefreshingCheckDiscoversTheServerContractAgain) {
  discover_managed();
  const auto discoveries = [&](bool refresh) {
    const auto before = support.generation();
    EXPECT_EQ(finished(gate.check(refresh)), DeviceAddition{DeviceAddition::Enrolled{}});
    return support.generation() - before;
  };
  EXPECT_EQ(discoveries(false), 0U);
  EXPECT_EQ(discoveries(true), 1U);
}

TEST_F(EnrollmentGateTest, WithoutAPlatformClientTheLegacyBootstrapAnswers) {
  const EnrollmentGate legacy = gate_over(DeviceEnrollment(client, std::nullopt, credentials));
  api.answer_in_turn("GET", kBootstrap, {ok(legacy_answer())});
  EXPECT_EQ(finished(legacy.check(true)), DeviceAddition{DeviceAddition::Enrolled{}});
  EXPECT_EQ(api.requests("GET", kBootstrap).back().target, "/v1/bootstrap");

  // Revoked, seen afresh: only the key goes, the user stays signed in.
  api.answer_in_turn("GET", kBootstrap, {refusal(401, kRevoked)});
  EXPECT_EQ(finished(legacy.check(true)), needed("Studio Mac"));
  EXPECT_EQ(enrolled(), std::nullopt);
  EXPECT_TRUE(provider->signed_in);

  api.answer_in_turn("POST", kEnroll, {enrolled_as(device_id('d'))});
  api.answer_in_turn("GET", kBootstrap, {ok(legacy_answer())});
  const auto approval = finished(legacy.approve(false, std::nullopt));
  ASSERT_TRUE(approval) << approval.error();
  ASSERT_TRUE(approval->snapshot);
  EXPECT_EQ(approval->snapshot->devices().size(), 1U);
  EXPECT_EQ(approval->device_id, device_id('d').value().units);
}

TEST_F(EnrollmentGateTest, TheShellIsAskedOffTheRuntimeWorkers) {
  ASSERT_TRUE(run(store->destroy()));
  const auto worker = run([]() -> asio::awaitable<std::thread::id> { co_return std::this_thread::get_id(); }());
  ASSERT_TRUE(finished(gate.check(false)));
  ASSERT_EQ(facts.callers.size(), 2U) << "the host name, then the description";
  for (const auto caller : facts.callers) {
    EXPECT_NE(caller, worker);
    EXPECT_NE(caller, facts.thread.get_id());
  }
  std::ostringstream printed;
  printed << gate;
  EXPECT_EQ(printed.str(), "EnrollmentGate");
}

// The core's side of the session ends: how often it was told.
struct CountingCore final : CoreSessionEnds {
  void end_reliability() override { ++reliability; }
  void signed_out() override { ++told; }
  int reliability = 0;
  int told = 0;
};

TEST_F(EnrollmentGateTest, SigningOutTellsTheScreensOnlyOnceTheSessionEnded) {
  struct Row {
    std::string name;
    bool with_client;
    bool sign_out_fails;
    bool core_gone;
    int told;
  };
  const std::vector<Row> rows = {
      {"without a client", false, false, false, 1}, {"with a client", true, false, false, 1},
      {"failing", false, true, false, 0},           {"failing with a client", true, true, false, 0},
      {"core gone", true, false, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto identity = std::make_shared<client::testing::CountingIdentityProvider>();
    if (row.sign_out_fails) identity->fail_sign_out(client::error::IdentityFailure::unavailable);
    auto core = std::make_shared<CountingCore>();
    auto ends = std::make_shared<SessionEnds>();
    ASSERT_TRUE(ends->set(core));
    CoreSessionEnd::Ending ending = std::shared_ptr<client::signer::IdentityProvider>(identity);
    if (row.with_client) ending = client::credentials::AccountSignOut(identity, cache).with_platform_support(support);
    const CoreSessionEnd end(std::move(ending), ends);
    std::weak_ptr<CountingCore> watched = core;
    if (row.core_gone) core.reset();

    const auto done = finished(end.sign_out());
    if (row.sign_out_fails) {
      EXPECT_EQ(done, std::unexpected(ClientError::identity(client::error::IdentityFailure::unavailable)));
    } else {
      EXPECT_TRUE(done) << done.error();
    }
    EXPECT_EQ(identity->signed_in.load(), row.sign_out_fails);
    if (auto alive = watched.lock()) {
      EXPECT_EQ(alive->told, row.told);
      EXPECT_EQ(alive->reliability, 0);
    }
  }
}

}  // namespace velunor::ffi::screens::setup::gate_test
