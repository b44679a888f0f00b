#pragma once

#include <cstdint>
#include <expected>
#include <ostream>

#include <boost/asio/awaitable.hpp>

#include "velunor/client/ports/proof_freshness.hpp"

namespace velunor::client::testing {

// Fresh nonces with one fixed timestamp, for tests that compare signed
// requests. The timestamp is not checked here; the proof builder checks it.
class FixedProofTime final : public ports::ProofFreshness {
 public:
  explicit FixedProofTime(std::int64_t timestamp) noexcept : timestamp_(timestamp) {}

  boost::asio::awaitable<std::expected<ports::ProofStamp, error::ClientError>> next() const override;
  // FixedProofTime { timestamp: 1700000000, nonces: SystemProofFreshness { random: OsRandom } }
  void write_debug(std::ostream& out) const override;

 private:
  std::int64_t timestamp_;
  ports::SystemProofFreshness nonces_;
};

}  // namespace velunor::client::testing
