#include "velunor/session/ports/declined_inserter.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <optional>

#include "coroutine_test_support.hpp"
#include "target_test_support.hpp"
#include "velunor/protocol/live/action_result.hpp"

namespace velunor::session::testing {
namespace {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using execution::ActionExecution;
using execution::ActionLease;

TEST(DeclinedInserter, FailsEveryWriteAndTouchesNoField) {
  asio::io_context context;
  ports::DeclinedInserter inserter;
  EXPECT_EQ(inserter.debug(), "DeclinedInserter");
  auto lease = std::make_shared<ActionLease>(ActionLease::make(false, nullptr, 0, [] { return true; }));
  const target::CapturedTarget captured = desktop_target();
  const auto snapshot = target::RevalidationSnapshot::of(target::CapturedContext::unanchored(
      captured.id, generated::RequestedOperation::insert, target::ContextGap::Kind::untrusted));
  const ActionExecution execution =
      run(context, inserter.execute(text_action_at(3, 3, "words"), captured, snapshot, target::TargetSignals{}, lease));
  const ActionExecution expected{
      protocol::live::failed_result({test_action_id(), std::nullopt}, generated::ActionFailureReason::unsupportedAction)
          .value()};
  EXPECT_EQ(execution, expected);
  EXPECT_FALSE(lease->claimed());
  EXPECT_EQ(lease->written(), std::nullopt);
  EXPECT_EQ(run(context, inserter.switch_inserted(captured, "a", "b", grant_for(captured))),
            ports::SwitchReply::unavailable);
}

}  // namespace
}  // namespace velunor::session::testing
