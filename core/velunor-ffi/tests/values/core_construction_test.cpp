// The core's construction in process: what the test block chooses, the
// runtime's end when a part is refused, and the recent diagnostics the
// sign-out clears.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "velunor/async/spawned.hpp"
#include "velunor/async/instant_clock.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/harness/harness.hpp"
#include "velunor/ffi/testing/boundary_clocks.hpp"
#include "velunor/client/testing/test_http_server.hpp"
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

namespace velunor::ffi::core {
namespace {

namespace identity = client::identity;

// Ports that answer nothing: construction calls none of them.
struct SilentSigner final : generated::KeySigner {
  bool is_available() override { return true; }
  std::expected<identity::SealedKey, identity::KeyFailure> create() override {
    return std::unexpected(identity::KeyFailure::Unavailable);
  }
  std::expected<std::vector<std::uint8_t>, identity::KeyFailure> restore(const std::vector<std::uint8_t>&) override {
    return std::unexpected(identity::KeyFailure::Unavailable);
  }
  std::expected<std::vector<std::uint8_t>, identity::KeyFailure> sign(const std::vector<std::uint8_t>&,
                                                                      const std::vector<std::uint8_t>&) override {
    return std::unexpected(identity::KeyFailure::Unavailable);
  }
  std::expected<void, identity::KeyFailure> discard(const std::vector<std::uint8_t>&) override { return {}; }
  bool discard_needs_blob() override { return false; }
};
struct EmptyStore final : generated::SecureStore {
  std::expected<std::optional<std::vector<std::uint8_t>>, identity::SecureStoreFailure> load(std::uint32_t) override {
    return std::nullopt;
  }
  std::expected<void, identity::SecureStoreFailure> add(const std::vector<std::uint8_t>&) override { return {}; }
  std::expected<void, identity::SecureStoreFailure> replace(const std::vector<std::uint8_t>&) override { return {}; }
  std::expected<void, identity::SecureStoreFailure> delete_() override { return {}; }
};
// Every reply is dropped unanswered.
struct SilentIdentity final : generated::IdentityProvider {
  void access_token(const std::shared_ptr<generated::TokenReply>&) override {}
  void refreshed_access_token(const std::shared_ptr<generated::TokenReply>&) override {}
  void state(const std::shared_ptr<generated::IdentityStateReply>&) override {}
  void sign_out(const std::shared_ptr<generated::DoneReply>&) override {}
  void account_email(const std::shared_ptr<generated::EmailReply>&) override {}
  void sign_in(const features::generated::BrowserRoute&, const std::shared_ptr<generated::DoneReply>&) override {}
  void start_email_code(const std::string&, const std::shared_ptr<generated::ChallengeReply>&) override {}
  void verify_email_code(const std::string&, const std::shared_ptr<generated::IdentityChallenge>&,
                         const std::shared_ptr<generated::DoneReply>&) override {}
  void resend_email_code(const std::shared_ptr<generated::IdentityChallenge>&,
                         const std::shared_ptr<generated::DoneReply>&) override {}
  void social_providers(const std::shared_ptr<generated::SocialReply>&) override {}
};
struct AnyExclusion final : generated::BackupExclusion {
  bool exclude_from_backup(const std::string&) override { return true; }
};

class CoreConstruction : public ::testing::Test {
 protected:
  CoreConstruction() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velunor-ffi-core-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    caches_ = pattern;
  }
  ~CoreConstruction() override {
    std::error_code ignored;
    std::filesystem::remove_all(caches_, ignored);
  }

  generated::CoreConfig config(std::optional<std::string> origin,
                               std::optional<generated::CoreTesting> testing = std::nullopt) const {
    return generated::CoreConfig{
        .origin = std::move(origin),
        .agent_version = *protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.2.3")),
        .caches_directory = caches_.string(),
        .bundle_identifier = "com.velunor.tests",
        .platform = protocol::copy::CopyPlatform::macos,
        .testing = std::move(testing),
        .application_support_directory = std::nullopt,
        .live_tap = std::nullopt,
        .links = {},
        .build = std::nullopt,
        .service_authority = std::nullopt,
    };
  }
  static generated::CoreTesting loopback(std::uint16_t port) {
    generated::CoreTesting testing;
    testing.loopback_port = port;
    return testing;
  }
  static generated::PlatformPorts ports() {
    return generated::PlatformPorts{std::make_shared<SilentSigner>(),
                                    std::make_shared<EmptyStore>(),
                                    std::make_shared<SilentIdentity>(),
                                    std::make_shared<AnyExclusion>(),
                                    std::nullopt,
                                    std::nullopt};
  }
  // The seams with a runtime the test keeps a reference to.
  CoreSeams watched() {
    CoreSeams seams;
    seams.runtime = [this]() -> std::expected<std::shared_ptr<async::CoreRuntime>, std::error_code> {
      auto made = async::CoreRuntime::with_workers(2, "velunor-core");
      if (made) runtime_ = *made;
      return made;
    };
    return seams;
  }
  std::shared_ptr<Core> built(generated::CoreConfig configuration) {
    auto made = Core::with_seams(std::move(configuration), ports(), watched());
    EXPECT_TRUE(made);
    return made ? *made : nullptr;
  }

  std::filesystem::path caches_;
  std::shared_ptr<async::CoreRuntime> runtime_;
};

TEST_F(CoreConstruction, ARuntimeThatCannotStartIsRuntime) {
  CoreSeams seams;
  seams.runtime = [] {
    return std::expected<std::shared_ptr<async::CoreRuntime>, std::error_code>(
        std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again)));
  };
  const auto made = Core::with_seams(config("https://api.velunor.test"), ports(), std::move(seams));
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), CoreStartError::Runtime);
  EXPECT_EQ(display(made.error()), "velunor: core runtime");
  EXPECT_EQ(display(CoreStartError::Configuration), "velunor: core configuration");
}

TEST_F(CoreConstruction, ARefusedPartStopsTheRuntimeItWasBuiltOn) {
  for (const char* origin : {"https://api.velunor.test/", "https://api.velunor.test:443"}) {
    const auto made = Core::with_seams(config(origin), ports(), watched());
    ASSERT_FALSE(made) << origin;
    EXPECT_EQ(made.error(), CoreStartError::Configuration) << origin;
    ASSERT_TRUE(runtime_) << origin;
    EXPECT_TRUE(runtime_->is_stopping()) << origin;
    runtime_.reset();
  }
  auto bundle = config("https://api.velunor.test");
  bundle.bundle_identifier = "../x";
  EXPECT_FALSE(Core::with_seams(std::move(bundle), ports(), watched()));
  EXPECT_TRUE(runtime_->is_stopping());
}

TEST_F(CoreConstruction, TheOriginIsTheConfigurationsElseTheLoopbackPorts) {
  const auto loopback_core = built(config(std::nullopt, loopback(4321)));
  ASSERT_TRUE(loopback_core && loopback_core->client_parts());
  EXPECT_EQ(loopback_core->client_parts()->origin.http_origin(), "http://127.0.0.1:4321");
  EXPECT_EQ(loopback_core->client_parts()->origin.websocket_origin(), "ws://127.0.0.1:4321");
  EXPECT_EQ(loopback_core->client_parts()->configuration.origin, loopback_core->client_parts()->origin);
  EXPECT_TRUE(loopback_core->is_test_core());

  const auto configured = built(config("https://api.velunor.test", loopback(4321)));
  ASSERT_TRUE(configured && configured->client_parts());
  EXPECT_EQ(configured->client_parts()->origin.http_origin(), "https://api.velunor.test");

  const auto production = built(config("https://api.velunor.test"));
  ASSERT_TRUE(production && production->client_parts());
  EXPECT_FALSE(production->is_test_core());
  EXPECT_NE(dynamic_cast<async::SystemClientClock*>(production->client_parts()->clock.get()), nullptr);
  EXPECT_NE(dynamic_cast<async::SystemWallClock*>(production->client_parts()->wall.get()), nullptr);
  EXPECT_NE(dynamic_cast<client::ports::SystemProofFreshness*>(production->client_parts()->proof_time.get()), nullptr);
  const auto& configuration = production->client_parts()->configuration;
  EXPECT_EQ(configuration.request_deadline, async::Duration::from_seconds(30));
  EXPECT_EQ(configuration.send_deadline, async::Duration::from_seconds(10));
  EXPECT_EQ(configuration.platform, protocol::copy::CopyPlatform::macos);

  const auto none = built(config(std::nullopt));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_client());
}

TEST_F(CoreConstruction, TheTestBlockChoosesTheClocksAndTheProofTime) {
  const auto clock = harness::make_test_clock();
  const auto wall = harness::make_test_wall_clock(-250);
  auto block = loopback(9);
  block.clock = generated::TestClockMode{generated::TestClockMode::manual{clock}};
  block.wall = wall;
  block.wall_time_ms = 1'000;
  block.proof_timestamp = 1'700'000'000;
  const auto core = built(config(std::nullopt, block));
  ASSERT_TRUE(core && core->client_parts());
  const auto& parts = *core->client_parts();
  // The harness drives the very clocks the core runs on.
  EXPECT_EQ(parts.clock, std::dynamic_pointer_cast<testing::BoundaryTestClock>(clock)->clock());
  clock->advance(async::Duration::from_seconds(3));
  EXPECT_EQ(parts.clock->now(), async::Duration::from_seconds(3));
  // The settable wall clock over the fixed reading, also before the epoch.
  EXPECT_EQ(parts.wall->epoch_milliseconds(), -250);
  wall->set(1'700'000'000'123);
  EXPECT_EQ(parts.wall->epoch_milliseconds(), 1'700'000'000'123);
  // Two proofs: one timestamp, two nonces.
  std::vector<client::ports::ProofStamp> stamps;
  async::spawned(core->runtime()->handle().executor(),
                 [](std::shared_ptr<client::ports::ProofFreshness> proof,
                    std::vector<client::ports::ProofStamp>& into) -> boost::asio::awaitable<void> {
                   auto first = co_await proof->next();
                   auto second = co_await proof->next();
                   into = std::vector{*first, *second};
                 }(parts.proof_time, stamps))
      .get();
  EXPECT_EQ(stamps[0].timestamp, 1'700'000'000U);
  EXPECT_EQ(stamps[1].timestamp, 1'700'000'000U);
  EXPECT_NE(stamps[0].nonce.text(), stamps[1].nonce.text());

  auto fixed = loopback(9);
  fixed.clock = generated::TestClockMode{generated::TestClockMode::instant{}};
  fixed.wall_time_ms = -1;
  const auto instant = built(config(std::nullopt, fixed));
  ASSERT_TRUE(instant && instant->client_parts());
  EXPECT_NE(dynamic_cast<async::InstantClock*>(instant->client_parts()->clock.get()), nullptr);
  EXPECT_EQ(instant->client_parts()->wall->epoch_milliseconds(), -1);

  auto system = loopback(9);
  system.clock = generated::TestClockMode{generated::TestClockMode::system{}};
  const auto production_clocks = built(config(std::nullopt, system));
  ASSERT_TRUE(production_clocks && production_clocks->client_parts());
  EXPECT_NE(dynamic_cast<async::SystemClientClock*>(production_clocks->client_parts()->clock.get()), nullptr);
  EXPECT_NE(dynamic_cast<async::SystemWallClock*>(production_clocks->client_parts()->wall.get()), nullptr);
}

TEST_F(CoreConstruction, AServiceAuthorityIsTrustedForAnOriginOnThisComputerOnly) {
  const client::testing::TestCertificateAuthority authority;
  const client::testing::TestCertificateAuthority stranger;
  struct Case {
    const char* origin;
    std::string pem;
    bool built;
  };
  const Case cases[] = {
      {"https://127.0.0.1:8477", authority.certificate_pem(), true},
      {"https://localhost:8477", authority.certificate_pem(), true},
      {"https://localhost", authority.certificate_pem(), true},
      {"https://api.velunor.test", authority.certificate_pem(), false},
      {"https://127.0.0.1.velunor.test", authority.certificate_pem(), false},
      {"https://localhost.velunor.test:8477", authority.certificate_pem(), false},
      {"https://127.0.0.1:8477", "not a certificate", false},
  };
  for (const auto& c : cases) {
    auto configuration = config(c.origin);
    configuration.service_authority = c.pem;
    const auto made = Core::with_seams(std::move(configuration), ports(), watched());
    EXPECT_EQ(made.has_value(), c.built) << c.origin;
    if (!c.built && !made) {
      EXPECT_EQ(made.error(), CoreStartError::Configuration) << c.origin;
    }
  }

  // The core's own transport reaches a service the authority issued for,
  // and not one another authority issued for.
  auto send = [](const Core& core, std::uint16_t port) {
    client::SignedRequest request;
    request.method = "GET";
    request.path = "/v1/bootstrap";
    request.origin = "https://127.0.0.1:" + std::to_string(port);
    request.deadline = async::Duration::from_seconds(30);
    auto sending = [](std::shared_ptr<const client::http::HttpTransport> transport,
                      client::SignedRequest sent) -> boost::asio::awaitable<bool> {
      auto answer = co_await transport->send(std::move(sent));
      co_return answer.has_value();
    };
    return boost::asio::co_spawn(core.client_parts()->runtime.executor(),
                                 sending(core.client_parts()->transport, std::move(request)), boost::asio::use_future)
        .get();
  };
  client::testing::TestHttpServer own(authority.issue_loopback());
  client::testing::TestHttpServer other(stranger.issue_loopback());
  auto trusting = config("https://127.0.0.1:" + std::to_string(own.port()));
  trusting.service_authority = authority.certificate_pem();
  const auto core = built(std::move(trusting));
  ASSERT_TRUE(core && core->client_parts());
  EXPECT_TRUE(send(*core, own.port()));
  EXPECT_FALSE(send(*core, other.port()));
}

TEST_F(CoreConstruction, SigningOutClearsTheRecentDiagnostics) {
  const auto core = built(config("https://api.velunor.test"));
  ASSERT_TRUE(core);
  const auto recorded = [&] {
    core->diagnostics()->record_session(*protocol::generated::SessionId::make(
        protocol::runtime::NativeText::from_text("00000000-0000-4000-8000-000000000001")));
  };
  recorded();
  core->registration_changed(false);
  EXPECT_FALSE(core->diagnostics()->snapshot().sessions.empty());
  core->registration_changed(true);
  EXPECT_TRUE(core->diagnostics()->snapshot().sessions.empty());
  recorded();
  core->signed_out();
  EXPECT_TRUE(core->diagnostics()->snapshot().sessions.empty());
}

}  // namespace
}  // namespace velunor::ffi::core
