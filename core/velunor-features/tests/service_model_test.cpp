#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen_fixture.hpp"
#include "velunor/features/service/service_host.hpp"

namespace velunor::features::service {
namespace {

using client::error::ClientError;
using client::error::LocalFailure;
using ports::ShellDestination;
using Opened = std::vector<ShellDestination>;

ServiceInput failed_not_enrolled() { return {ServiceInput::Failed{ClientError::local(LocalFailure::notEnrolled)}}; }
ServiceInput event(std::uint32_t kind) { return {ServiceInput::Event{kind}}; }
ServiceInput how_to_update() { return {ServiceInput::Intent{ServiceIntent::howToUpdate}}; }
ServiceInput condition(std::uint8_t level) {
  return {ServiceInput::Notice{ServiceNotice{ServiceNotice::Condition{level, "kept, not shown"}}}};
}

TEST(ServiceModel, EachAccountNavigationIsSentOnceUntilItsLatchClears) {
  ServiceModel model;
  EXPECT_EQ(model.reduce(failed_not_enrolled()), Opened{ShellDestination::enrollment});
  EXPECT_EQ(model.reduce(failed_not_enrolled()), Opened{});
  EXPECT_EQ(model.reduce({ServiceInput::EnrolmentCleared{}}), Opened{});
  EXPECT_EQ(model.reduce(failed_not_enrolled()), Opened{ShellDestination::enrollment});

  EXPECT_EQ(model.reduce(event(3)), Opened{ShellDestination::reauthenticate});
  EXPECT_EQ(model.reduce(event(3)), Opened{});
  EXPECT_EQ(model.reduce(event(9)), Opened{ShellDestination::deletionPending});
  EXPECT_EQ(model.reduce(event(12)), Opened{});
  EXPECT_EQ(model.reduce(event(2)), Opened{}) << "a kind that means nothing here";
  EXPECT_EQ(model.reduce(event(1)), Opened{}) << "clears all three latches";
  EXPECT_EQ(model.reduce(failed_not_enrolled()), Opened{ShellDestination::enrollment});
  EXPECT_EQ(model.reduce(event(3)), Opened{ShellDestination::reauthenticate});
  EXPECT_EQ(model.reduce(event(10)), Opened{ShellDestination::deletionPending});
}

TEST(ServiceModel, OnlyAFailureThatMeansNotEnrolledAsksForEnrolment) {
  namespace wire = protocol::generated;
  const auto proof = [](wire::DeviceProofRejectedReason::Case reason) {
    return ClientError::api(wire::ApiError(wire::DeviceProofRejected(reason, std::nullopt)));
  };
  const std::vector<std::pair<ClientError, bool>> rows{
      {ClientError::local(LocalFailure::notEnrolled), true},
      {proof(wire::DeviceProofRejectedReason::unknownDevice), true},
      {proof(wire::DeviceProofRejectedReason::principalMismatch), true},
      {proof(wire::DeviceProofRejectedReason::deviceRevoked), false},
      {ClientError::local(LocalFailure::credentials), false},
      {ClientError::cancelled(), false},
  };
  for (const auto& [error, asks] : rows) {
    ServiceModel model;
    EXPECT_EQ(model.reduce({ServiceInput::Failed{error}}), asks ? Opened{ShellDestination::enrollment} : Opened{})
        << error;
  }
}

TEST(ServiceModel, SignedOutSendsNeitherEnrolmentNorReauthenticationButDeletion) {
  ServiceModel model;
  EXPECT_EQ(model.reduce({ServiceInput::Registration{true}}), Opened{});
  EXPECT_EQ(model.reduce(failed_not_enrolled()), Opened{});
  EXPECT_EQ(model.reduce(event(3)), Opened{});
  EXPECT_EQ(model.reduce(event(9)), Opened{ShellDestination::deletionPending});
  // The latches stayed clear: signed in again, both go out.
  EXPECT_EQ(model.reduce({ServiceInput::Registration{false}}), Opened{});
  EXPECT_EQ(model.reduce(failed_not_enrolled()), Opened{ShellDestination::enrollment});
  EXPECT_EQ(model.reduce(event(3)), Opened{ShellDestination::reauthenticate});
}

TEST(ServiceModel, TheUpdateBannerOutlastsNoticesAndSignOut) {
  ServiceModel model;
  model.reduce({ServiceInput::Email{"someone@example.com"}});
  model.reduce({ServiceInput::UpdateRequired{}});
  model.reduce(condition(3));
  EXPECT_EQ(model.state().banner, ServiceBanner::updateRequired);
  model.reduce(event(3));
  model.reduce({ServiceInput::SignedOut{}});
  const auto state = model.state();
  EXPECT_EQ(state.banner, ServiceBanner::updateRequired);
  EXPECT_TRUE(state.update_required);
  EXPECT_EQ(state.email, std::nullopt);
  EXPECT_EQ(model.reduce(event(3)), Opened{ShellDestination::reauthenticate}) << "sign-out cleared its latch";
  EXPECT_EQ(model.reduce(how_to_update()), Opened{ShellDestination::update});
  EXPECT_EQ(model.reduce(how_to_update()), Opened{ShellDestination::update}) << "no latch";
}

TEST(ServiceModel, TheBannerFollowsTheNoticeUntilAnUpdateIsRequired) {
  ServiceModel model;
  EXPECT_EQ(model.state(), ServiceState{});
  model.reduce(condition(3));
  EXPECT_EQ(model.state().banner, ServiceBanner::slow);
  EXPECT_EQ(model.reduce(how_to_update()), Opened{}) << "nothing to update while slow";
  model.reduce(condition(0));
  EXPECT_EQ(model.state().banner, std::nullopt);
  model.reduce({ServiceInput::Notice{ServiceNotice{ServiceNotice::UpdateRequired{"old build"}}}});
  EXPECT_EQ(model.state().banner, ServiceBanner::updateRequired);
  model.reduce({ServiceInput::NoticeCleared{}});
  EXPECT_EQ(model.state(), ServiceState{}) << "a notice sets no latch";
  model.reduce(event(4));
  EXPECT_EQ(model.state().banner, ServiceBanner::updateRequired);
}

TEST(ServiceModel, BannersWithTheirSentencesAndControl) {
  struct Row {
    ServiceInput input;
    ServiceBanner banner;
    std::string sentence;
  };
  const std::vector<Row> rows{
      {{ServiceInput::UpdateRequired{}}, ServiceBanner::updateRequired, "Update Velunor to carry on"},
      {condition(1), ServiceBanner::unavailable,
       "Transcription isn't working right now. Velunor will say when a dictation fails."},
      {condition(2), ServiceBanner::maintenance,
       "Velunor's service is being updated. Dictation may stop for a few minutes."},
      {condition(3), ServiceBanner::slow, "Transcription is taking longer than usual. Dictation still works."},
  };
  for (const auto& row : rows) {
    ServiceModel model;
    model.reduce(row.input);
    const auto state = model.state();
    EXPECT_EQ(state.banner, row.banner);
    EXPECT_EQ(state.banner_sentence, row.sentence);
    EXPECT_EQ(state.update_required, row.banner == ServiceBanner::updateRequired);
    if (row.banner == ServiceBanner::updateRequired) {
      EXPECT_EQ(state.banner_control,
                (generated::ServiceControl{"banner.update", "How to update",
                                           generated::ControlRole{generated::ControlRole::secondary{}},
                                           ServiceIntent::howToUpdate}));
    } else {
      EXPECT_EQ(state.banner_control, std::nullopt);
    }
  }
}

// The shell's navigator: what it was asked to open and on which thread.
class RecordingNavigator final : public ports::Navigator {
 public:
  std::string debug_form() const override { return "RecordingNavigator"; }
  void open(ShellDestination destination) override {
    std::lock_guard lock(mutex_);
    opened_.push_back({destination, std::this_thread::get_id()});
    seen_.notify_all();
  }
  // The destinations once `count` have been opened.
  std::vector<std::pair<ShellDestination, std::thread::id>> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    seen_.wait(lock, [&] { return opened_.size() >= count; });
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable seen_;
  std::vector<std::pair<ShellDestination, std::thread::id>> opened_;
};

class ServiceHostTest : public testing::ScreenTest {};

TEST_F(ServiceHostTest, DestinationsReachTheNavigatorOffTheCallersThread) {
  auto navigator = std::make_shared<RecordingNavigator>();
  auto host = ServiceHost::spawn(runtime_->handle(), navigator, context_);
  auto observer = observe_with(host);
  EXPECT_EQ(host.revision(), 1u);
  auto link = host.link();
  link.send({ServiceInput::UpdateRequired{}});
  ASSERT_TRUE(observer->wait_for(2));
  EXPECT_EQ(host.state().banner, ServiceBanner::updateRequired);
  host.send(ServiceIntent::howToUpdate);
  link.send(event(3));
  const auto opened = navigator->wait_for(2);
  std::vector<ShellDestination> destinations;
  for (const auto& [destination, thread] : opened) {
    destinations.push_back(destination);
    EXPECT_NE(thread, std::this_thread::get_id());
  }
  // Each runs as its own job: in no fixed order.
  std::sort(destinations.begin(), destinations.end());
  EXPECT_EQ(destinations, (Opened{ShellDestination::update, ShellDestination::reauthenticate}));
}

}  // namespace
}  // namespace velunor::features::service
