#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "velunor/client/testing/fixed_proof_time.hpp"
#include "velunor/client/ports/identifier_source.hpp"
#include "velunor/client/ports/proof_freshness.hpp"

namespace velunor::client::ports {
namespace {

namespace asio = boost::asio;
using error::ClientError;
using error::LocalFailure;

template <typename T>
std::string debug_of(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::expected<ProofStamp, ClientError> next_of(const ProofFreshness& freshness) {
  asio::io_context context;
  std::optional<std::expected<ProofStamp, ClientError>> result;
  // The stamp has no empty value, so the task stores it rather than hand it to
  // the completion handler.
  auto task = [&]() -> asio::awaitable<void> { result = co_await freshness.next(); };
  asio::co_spawn(context, task(), [](std::exception_ptr failure) {
    if (failure) std::rethrow_exception(failure);
  });
  context.run();
  EXPECT_TRUE(result);
  return std::move(result).value();
}

bool is_base64url(const std::string& text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string::npos;
}

TEST(SystemIdentifierSource, GivesFreshValidIdentifiers) {
  const SystemIdentifierSource source;
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const auto uuid = source.random_uuid();
    ASSERT_TRUE(uuid);
    ASSERT_EQ(uuid->size(), 36U);
    EXPECT_EQ((*uuid)[14], '4');
    EXPECT_NE(std::string("89ab").find((*uuid)[19]), std::string::npos);
    EXPECT_TRUE(seen.insert(*uuid).second);
    const auto session = source.session_id();
    ASSERT_TRUE(session);
    EXPECT_TRUE(seen.insert(session->text()).second);
    const auto event = source.event_id();
    ASSERT_TRUE(event);
    EXPECT_TRUE(seen.insert(event->text()).second);
  }
  EXPECT_EQ(debug_of(static_cast<const IdentifierSource&>(source)), "SystemIdentifierSource { random: OsRandom }");
}

TEST(SystemProofFreshness, EachCallGivesANewNonceAndTheCurrentTime) {
  const SystemProofFreshness freshness;
  const auto before = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  std::set<std::string> nonces;
  for (int i = 0; i < 20; ++i) {
    const auto stamp = next_of(freshness);
    ASSERT_TRUE(stamp);
    const auto nonce = stamp->nonce.text();
    EXPECT_EQ(nonce.size(), 22U);
    EXPECT_TRUE(is_base64url(nonce)) << nonce;
    EXPECT_TRUE(nonces.insert(nonce).second);
    EXPECT_GE(stamp->timestamp, static_cast<std::uint64_t>(before.count()));
    EXPECT_EQ(debug_of(*stamp).find(nonce), std::string::npos);
  }
  EXPECT_EQ(debug_of(static_cast<const ProofFreshness&>(freshness)), "SystemProofFreshness { random: OsRandom }");
}

TEST(SystemProofFreshness, TimesOutsideTheProofRangeCannotBeStamped) {
  const SystemProofFreshness freshness;
  const ClientError signing = ClientError::local(LocalFailure::signing);
  EXPECT_EQ(freshness.stamp_at(-1).error(), signing);
  EXPECT_EQ(freshness.stamp_at(253402300800).error(), signing);
  EXPECT_EQ(freshness.stamp_at(253402300799)->timestamp, 253402300799U);
  EXPECT_EQ(freshness.stamp_at(0)->timestamp, 0U);
}

TEST(FixedProofTime, KeepsItsTimestampAndDrawsFreshNonces) {
  const ::velunor::client::testing::FixedProofTime fixed(1'700'000'000);
  const auto first = next_of(fixed);
  const auto second = next_of(fixed);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->timestamp, 1'700'000'000U);
  EXPECT_EQ(second->timestamp, 1'700'000'000U);
  EXPECT_EQ(first->nonce.text().size(), 22U);
  EXPECT_NE(first->nonce, second->nonce);
  EXPECT_EQ(debug_of(static_cast<const ProofFreshness&>(fixed)),
            "FixedProofTime { timestamp: 1700000000, nonces: SystemProofFreshness { random: OsRandom } }");
}

}  // namespace
}  // namespace velunor::client::ports
