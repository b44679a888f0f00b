#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_test_support.hpp"
#include "support/bootstrap_samples.hpp"
#include "support/control_fixture.hpp"
#include "velunor/client/control/control_client.hpp"
#include "support/client_error_samples.hpp"

namespace velunor::client::control {
using operations::ControlOperation;

namespace {

namespace generated = protocol::generated;
namespace samples = testing::bootstrap_samples;
using error::ClientError;
using testing::ControlFixture;
using testing::HttpReply;

using testing::client_errors::kViolation;

snapshots::PolicyClientMetadata metadata() {
  auto version = generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.2.3"));
  return *snapshots::PolicyClientMetadata::make(std::move(*version), generated::Platform::macos, 1);
}

class BootstrapCalls : public ControlFixture {
 protected:
  template <class T>
  static T finished(boost::asio::awaitable<T> call) {
    return testing::run(held(std::move(call))).value();
  }
  ControlClient::BootstrapResult platform_bootstrap(bool presets = false) {
    return finished(client.platform_bootstrap(metadata(), presets));
  }
  std::string last_target() const { return requests().back().target; }
};

TEST_F(BootstrapCalls, EachCallSelectsItsContract) {
  server.push(HttpReply::with_status(200, samples::legacy()));
  const auto plain = finished(client.bootstrap());
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(last_target(), "/v1/bootstrap") << "no query string at all";
  EXPECT_NE(plain->legacy_answer(), nullptr);
  EXPECT_FALSE(plain->management_read_only());

  server.push(HttpReply::with_status(200, samples::legacy(samples::kLegacyContract)));
  const auto policy = finished(client.policy_bootstrap(metadata()));
  ASSERT_TRUE(policy) << policy.error();
  EXPECT_EQ(last_target(), "/v1/bootstrap?agentVersion=1.2.3&contract=api-policy-1&platform=macos&protocolVersion=1");
  EXPECT_TRUE(policy->contract_validated());

  server.push(HttpReply::with_status(200, samples::platform()));
  ASSERT_TRUE(platform_bootstrap(false));
  EXPECT_EQ(last_target(), "/v1/bootstrap?agentVersion=1.2.3&contract=api-policy-2&platform=macos&protocolVersion=1");
  server.push(HttpReply::with_status(200, samples::platform()));
  ASSERT_TRUE(platform_bootstrap(true));
  EXPECT_EQ(last_target(),
            "/v1/bootstrap?agentVersion=1.2.3&contract=api-policy-2&platform=macos&protocolVersion=1"
            "&writingTonePresets=1");

  server.push(HttpReply::with_status(200, samples::legacy()));
  const auto typed_answer = finished(client.typed<generated::BootstrapResponse>(
      ControlOperation::getBootstrap, target_of(ControlOperation::getBootstrap)));
  ASSERT_TRUE(typed_answer) << typed_answer.error();
  EXPECT_EQ(typed_answer->user_id().text(), samples::kUserId);
}

// The platform call reads the answer by the contract it names.
TEST_F(BootstrapCalls, PlatformAnswersAreRoutedByTheContractTheyName) {
  enum class Form { platform, legacyReadOnly, refused };
  struct Case {
    const char* name;
    std::string body;
    Form form;
  };
  // A device of an unknown platform fails the platform schema.
  std::string broken_platform = samples::platform();
  broken_platform.replace(broken_platform.find("\"windows\""), 9, "\"beos\"");
  const std::vector<Case> cases = {
      {"names the platform contract", samples::platform(), Form::platform},
      {"names it but fails the platform schema", broken_platform, Form::refused},
      {"names no contract", samples::legacy(), Form::legacyReadOnly},
      {"names the legacy contract", samples::legacy(samples::kLegacyContract), Form::legacyReadOnly},
      {"names another contract", samples::legacy(R"(,"policyContract":"api-policy-3")"), Form::refused},
      {"names the contract in capitals", samples::legacy(R"(,"policyContract":"API-POLICY-2")"), Form::refused},
      {"names it by a number", samples::legacy(R"(,"policyContract":2)"), Form::refused},
      {"is not an object", "[]", Form::refused},
      {"is not JSON", "<html></html>", Form::refused},
  };
  for (const auto& c : cases) {
    server.push(HttpReply::with_status(200, c.body));
    const auto before = requests().size();
    const auto snapshot = platform_bootstrap();
    EXPECT_EQ(requests().size(), before + 1) << c.name << ": never read twice";
    switch (c.form) {
      case Form::platform:
        ASSERT_TRUE(snapshot) << c.name;
        EXPECT_NE(snapshot->platform_answer(), nullptr) << c.name;
        EXPECT_FALSE(snapshot->management_read_only()) << c.name;
        break;
      case Form::legacyReadOnly:
        ASSERT_TRUE(snapshot) << c.name;
        EXPECT_NE(snapshot->legacy_answer(), nullptr) << c.name;
        EXPECT_TRUE(snapshot->management_read_only()) << c.name;
        break;
      case Form::refused:
        EXPECT_EQ(snapshot, std::unexpected(kViolation)) << c.name;
        break;
    }
  }
}

TEST_F(BootstrapCalls, AnAnswerThatIsNotJsonBreaksEveryCall) {
  for (int i = 0; i < 4; ++i) server.push(HttpReply::with_status(200, "{\"userId\":"));
  EXPECT_EQ(finished(client.bootstrap()), std::unexpected(kViolation));
  EXPECT_EQ(finished(client.policy_bootstrap(metadata())), std::unexpected(kViolation));
  EXPECT_EQ(platform_bootstrap(), std::unexpected(kViolation));
  EXPECT_EQ(finished(client.typed<generated::BootstrapResponse>(ControlOperation::getBootstrap,
                                                                target_of(ControlOperation::getBootstrap))),
            std::unexpected(kViolation));
  EXPECT_EQ(requests().size(), 4U);
}

TEST_F(BootstrapCalls, EveryReadPublishesTheSnippetsOfferToEveryReceiver) {
  auto first = client.snippets_offer();
  auto second = client.with_trace_sink(nullptr).snippets_offer();
  EXPECT_EQ(first.borrow(), std::nullopt) << "unknown before the first read";

  server.push(HttpReply::with_status(200, samples::legacy(samples::kSnippets)));
  ASSERT_TRUE(finished(client.bootstrap()));
  EXPECT_EQ(first.borrow_and_update(), SnippetsOffer(true));
  EXPECT_EQ(second.borrow_and_update(), SnippetsOffer(true));

  // The same value again still wakes every receiver.
  server.push(HttpReply::with_status(200, samples::platform(samples::kSnippets)));
  ASSERT_TRUE(platform_bootstrap());
  EXPECT_EQ(first.has_changed(), true);
  EXPECT_EQ(second.has_changed(), true);
  EXPECT_EQ(first.borrow_and_update(), SnippetsOffer(true));
  EXPECT_EQ(second.borrow_and_update(), SnippetsOffer(true));

  // A failed read publishes nothing; a read without the offer, not offered.
  server.push(HttpReply::with_status(200, "nope"));
  EXPECT_FALSE(finished(client.bootstrap()));
  EXPECT_EQ(first.has_changed(), false);
  server.push(HttpReply::with_status(200, samples::legacy(samples::kLegacyContract)));
  ASSERT_TRUE(finished(client.policy_bootstrap(metadata())));
  EXPECT_EQ(first.borrow_and_update(), SnippetsOffer(false));
  EXPECT_EQ(second.borrow_and_update(), SnippetsOffer(false));
}

}  // namespace
}  // namespace velunor::client::control
