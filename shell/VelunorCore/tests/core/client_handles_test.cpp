// The client handles through the shell binding: the accessors, the cancel
// token with the binding's task cancellation, and the typed errors the
// handles' calls throw.

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>

#include <optional>

#include "VelunorCore/core_call_async.hpp"
#include "VelunorCore/generated/client_error_converters.hpp"
#include "VelunorCore/generated/client_handles_objects.hpp"
#include "core/core_fixture.hpp"
#include "run_awaitable.hpp"

namespace VelunorCore::testing {
namespace {

namespace asio = boost::asio;

bool cancelled(const BoundaryError<ClientError>& error) {
  return error.typed() != nullptr && std::holds_alternative<ClientError::Cancelled>(error.typed()->value);
}

TEST_F(CoreFixture, AClientLessCoreHandsOutNoClientHandle) {
  const auto core = built(config(std::nullopt));
  ASSERT_TRUE(core);
  EXPECT_FALSE(core->account());
  EXPECT_FALSE(core->preferences());
  EXPECT_FALSE(core->dictionary());
  EXPECT_FALSE(core->applicationPolicy());
  run(core->shutdownCompleted());
}

TEST_F(CoreFixture, ClientHandlesAreNewEachTimeAndAnswerWithoutAnEnrolment) {
  const auto core = built(config(std::nullopt, loopback(9)));
  ASSERT_TRUE(core);
  const auto first = core->account();
  const auto second = core->account();
  ASSERT_TRUE(first && second);
  // Two core objects: their handles differ. The clones go back with their
  // wrappers.
  const std::uint64_t firstHandle = (*first)->boundaryCloneHandle();
  const std::uint64_t secondHandle = (*second)->boundaryCloneHandle();
  EXPECT_NE(firstHandle, secondHandle);
  (void)CoreAccount::unsafeFromHandle(firstHandle);
  (void)CoreAccount::unsafeFromHandle(secondHandle);
  // This device is not enrolled, which the client reports before anything
  // is sent.
  const auto dictionary = *core->dictionary();
  const auto listed = run(dictionary->listing(DictionarySearch{DictionarySearch::all{}}, 10, std::nullopt));
  ASSERT_FALSE(listed);
  ASSERT_NE(listed.error().typed(), nullptr);
  EXPECT_FALSE(cancelled(listed.error())) << describe(*listed.error().typed());
  // With nothing stored, the application policy is the restrictive view.
  EXPECT_FALSE((*core->applicationPolicy())->allows("com.example.notes", {ApplicationPolicyOperation::directInsert}));
  EXPECT_FALSE(run((*core->preferences())->cached()));
  run(core->shutdownCompleted());
}

TEST_F(CoreFixture, ATokenCancelledBeforeTheCallEndsItWithTheCoresCancelled) {
  const auto core = built(config(std::nullopt, loopback(9)));
  ASSERT_TRUE(core);
  const auto token = CancelToken::new_();
  EXPECT_FALSE(token->isCancelled());
  token->cancel();
  token->cancel();
  EXPECT_TRUE(token->isCancelled());
  const auto account = *core->account();
  const auto enrolled = run(account->enrollDevice("Studio", std::nullopt, token));
  ASSERT_FALSE(enrolled);
  EXPECT_TRUE(cancelled(enrolled.error()));
  EXPECT_TRUE(signer->calls().empty()) << "no key was made";
  const auto read = run((*core->preferences())->cachedPreferences(token));
  ASSERT_FALSE(read);
  EXPECT_TRUE(cancelled(read.error()));
  run(core->shutdownCompleted());
  // Once shut down, a call without a token is cancelled too.
  const auto late = run(account->policyBootstrap(std::nullopt));
  ASSERT_FALSE(late);
  EXPECT_TRUE(cancelled(late.error()));
}

TEST_F(CoreFixture, ACancelledShellTaskCancelsTheCoreToken) {
  const auto core = built(config(std::nullopt, loopback(9)));
  ASSERT_TRUE(core);
  const auto dictionary = *core->dictionary();
  asio::io_context context;
  asio::cancellation_signal signal;
  std::shared_ptr<CancelToken> seen;
  std::optional<std::expected<DictionaryListing, BoundaryError<ClientError>>> result;
  auto call = [&]() -> asio::awaitable<std::expected<DictionaryListing, BoundaryError<ClientError>>> {
    co_await asio::this_coro::throw_if_cancelled(false);
    signal.emit(asio::cancellation_type::terminal);
    co_return co_await withCoreCancellation([] { return CancelToken::new_(); },
                                            [&](std::shared_ptr<CancelToken>& token) {
                                              seen = token;
                                              return dictionary->listing(DictionarySearch{DictionarySearch::all{}}, 10,
                                                                         token);
                                            });
  };
  asio::co_spawn(context, call(),
                 asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr, auto value) { result = value; }));
  context.run();
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->isCancelled());
  ASSERT_TRUE(result);
  ASSERT_FALSE(*result);
  EXPECT_TRUE(cancelled(result->error()));
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing
