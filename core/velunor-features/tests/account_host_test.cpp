// The account screen on the real screen runtime: an account source and an
// e-mail source whose answers the test gives, the banner's notices recorded
// in order.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content_samples.hpp"
#include "screen_fixture.hpp"
#include "velunor/features/account/account_host.hpp"
#include "velunor/features/testing/content_ports.hpp"

namespace velunor::features::account::account_host_test {

namespace samples = testing::content_samples;
using client::error::ClientError;
using client::snapshots::PolicySnapshot;
using generated::AccountBody;
using Result = std::expected<PolicySnapshot, ClientError>;

constexpr std::string_view kWords = R"("empty":false,"words":12345)";

class HeldAccount final : public AccountSource {
 public:
  boost::asio::awaitable<Result> bootstrap(bool force) const override {
    forces.add(force);
    auto answered = co_await reads.call();
    if (!answered) co_return std::unexpected(ClientError::cancelled());
    co_return std::move(*answered);
  }
  void write_debug(std::ostream& out) const override { out << "HeldAccount"; }

  mutable testing::HeldCalls<Result> reads;
  mutable testing::Recorded<bool> forces;
};

class FixedWallClock final : public async::WallClock {
 public:
  std::int64_t epoch_milliseconds() const override { return 1000; }
  void write_debug(std::ostream& out) const override { out << "FixedWallClock"; }
};

struct AccountHostTest : testing::ScreenTest {
  AccountHost spawn_account(std::shared_ptr<const AccountSource> source) {
    std::shared_ptr<const ports::AccountEmailSource> address = source ? email : nullptr;
    return AccountHost::spawn(
        runtime_->handle(),
        AccountDependencies{std::make_shared<FixedWallClock>(), notices->link(), std::move(source), std::move(address)},
        ports::ScreenPorts{formatter, navigator, opener, permissions}, context_);
  }
  std::shared_ptr<testing::NoticeRecorder> notices = testing::NoticeRecorder::spawn(runtime_->handle(), context_);
  std::shared_ptr<testing::HeldEmailSource> email = std::make_shared<testing::HeldEmailSource>();
  std::shared_ptr<testing::GroupingFormatter> formatter = std::make_shared<testing::GroupingFormatter>();
  std::shared_ptr<testing::RecordingNavigator> navigator = std::make_shared<testing::RecordingNavigator>();
  std::shared_ptr<testing::RecordingLinkOpener> opener = std::make_shared<testing::RecordingLinkOpener>();
  std::shared_ptr<testing::FixedPermissions> permissions = std::make_shared<testing::FixedPermissions>(
      audio::microphone::MicrophoneAuthorization::Authorized, ports::AccessibilityTrust::trusted);
};

TEST_F(AccountHostTest, TwoShownStartOneReadThatShowsTheAccount) {
  auto source = std::make_shared<HeldAccount>();
  auto host = spawn_account(source);
  auto observer = observe_with(host);
  host.send(AccountIntent::shown);
  host.send(AccountIntent::shown);
  // One permission read at spawn and one for each shown.
  permissions->reads.wait_for(3);
  ASSERT_TRUE(source->reads.wait_for_calls(1));
  ASSERT_TRUE(source->reads.answer(samples::policy(kWords)));
  ASSERT_TRUE(email->answers.wait_for_calls(1));
  ASSERT_TRUE(email->answers.answer("someone@example.com"));
  EXPECT_EQ(notices->wait_for(3),
            (std::vector<ServiceInput>{notices::email("someone@example.com"), notices::readiness(std::nullopt),
                                       notices::status(ServiceStatus::ready)}));
  // The notices go out while the screen takes the address in, before it
  // publishes the state that the address makes: wait for that state.
  for (std::uint64_t revision = 1; !host.state().subtitle.has_value(); ++revision) {
    ASSERT_TRUE(observer->wait_for(revision));
  }
  const auto state = host.state();
  EXPECT_EQ(state.subtitle, "someone@example.com");
  EXPECT_TRUE(std::holds_alternative<AccountBody::account>(state.body.value));
  EXPECT_EQ(state.diagnostics.back().value, "On");
  EXPECT_EQ(source->reads.calls(), 1u);
  EXPECT_EQ(source->forces.values(), std::vector<bool>{false});
}

TEST_F(AccountHostTest, ASignOutAbortsTheReadAndItsLateAnswerIsDropped) {
  auto source = std::make_shared<HeldAccount>();
  auto host = spawn_account(source);
  host.send(AccountIntent::shown);
  ASSERT_TRUE(source->reads.wait_for_calls(1));
  host.signed_out();
  EXPECT_EQ(notices->wait_for(1), std::vector<ServiceInput>{notices::email(std::nullopt)});
  // Whether the aborted read still takes it or not, its answer changes nothing.
  (void)source->reads.answer(samples::policy(kWords));
  host.send(AccountIntent::signIn);
  EXPECT_EQ(navigator->opened.wait_for(1), std::vector{ports::ShellDestination::setup});
  host.send(AccountIntent::shown);
  ASSERT_TRUE(source->reads.wait_for_calls(2));
  ASSERT_TRUE(source->reads.answer(samples::policy(kWords)));
  ASSERT_TRUE(email->answers.wait_for_calls(1));
  ASSERT_TRUE(email->answers.answer(std::nullopt));
  notices->wait_for(3);
  // Only the second read reached its e-mail step.
  EXPECT_EQ(email->answers.calls(), 1u);
}

TEST_F(AccountHostTest, WithoutAClientNothingIsReadAndThePortsStillServe) {
  auto host = spawn_account(nullptr);
  host.send(AccountIntent::shown);
  permissions->reads.wait_for(2);
  host.send(AccountIntent::reportProblem);
  EXPECT_EQ(navigator->opened.wait_for(1), std::vector{ports::ShellDestination::problemReport});
  const auto state = host.state();
  EXPECT_EQ(state.body, AccountBody{AccountBody::message{"This build of Velunor can't dictate"}});
  EXPECT_EQ(state.sign_out, std::nullopt);
  EXPECT_TRUE(notices->notices().empty());
}

}  // namespace velunor::features::account::account_host_test
