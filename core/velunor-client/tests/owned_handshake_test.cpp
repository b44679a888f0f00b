#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <memory>

#include "velunor/async/core_runtime.hpp"
#include "velunor/client/tls/owned_handshake.hpp"

namespace velunor::client::tls {
namespace {

namespace asio = boost::asio;

TEST(OwnedHandshake, TheSpawnedTaskHoldsTheGateItsOwnerSees) {
  auto runtime = async::CoreRuntime::with_workers(1, "handshake-test").value();
  // The owner's deadline has passed by the time the verdict arrives.
  bool deadline_passed = true;
  std::shared_ptr<HandshakeGate> seen;
  auto owned = OwnedHandshake<int>::spawn(
      runtime->handle(), [&deadline_passed] { return deadline_passed; },
      [&seen](std::shared_ptr<HandshakeGate> gate) -> asio::awaitable<int> {
        seen = gate;
        // A certificate verdict arriving after the owner's deadline.
        co_return gate->refuse_late_verdict() ? -1 : 7;
      });
  auto joined = asio::co_spawn(runtime->handle().executor(), std::move(owned.task).join(), asio::use_future).get();
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(*joined, -1);
  EXPECT_EQ(seen, owned.gate);
  EXPECT_TRUE(owned.gate->refused());
  runtime->shutdown();
}

TEST(OwnedHandshake, AVerdictInTimeIsKept) {
  auto runtime = async::CoreRuntime::with_workers(1, "handshake-test").value();
  auto owned = OwnedHandshake<int>::spawn(
      runtime->handle(), [] { return false; },
      [](std::shared_ptr<HandshakeGate> gate) -> asio::awaitable<int> {
        co_return gate->refuse_late_verdict() ? -1 : 7;
      });
  auto joined = asio::co_spawn(runtime->handle().executor(), std::move(owned.task).join(), asio::use_future).get();
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(*joined, 7);
  EXPECT_FALSE(owned.gate->refused());
  runtime->shutdown();
}

}  // namespace
}  // namespace velunor::client::tls
