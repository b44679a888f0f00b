#include "velunor/client/testing/fixed_proof_time.hpp"

namespace velunor::client::testing {

boost::asio::awaitable<std::expected<ports::ProofStamp, error::ClientError>> FixedProofTime::next() const {
  auto stamp = co_await nonces_.next();
  // A negative timestamp wraps past the last valid second; the proof
  // builder refuses it there.
  if (stamp) stamp->timestamp = static_cast<std::uint64_t>(timestamp_);
  co_return stamp;
}

void FixedProofTime::write_debug(std::ostream& out) const {
  out << "FixedProofTime { timestamp: " << timestamp_ << ", nonces: ";
  nonces_.write_debug(out);
  out << " }";
}

}  // namespace velunor::client::testing
