#include "velunor/client/ports/proof_freshness.hpp"

#include <array>
#include <chrono>

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::ports {

namespace {

// The last second of the year 9999.
constexpr std::int64_t kLastProofSecond = 253402300799;

std::unexpected<error::ClientError> signing_failed() {
  return std::unexpected(error::ClientError::local(error::LocalFailure::signing));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ProofFreshness& freshness) {
  freshness.write_debug(out);
  return out;
}

std::expected<ProofStamp, error::ClientError> SystemProofFreshness::stamp_at(std::int64_t epoch_seconds) const {
  if (epoch_seconds < 0 || epoch_seconds > kLastProofSecond) return signing_failed();
  std::array<std::uint8_t, 16> bytes{};
  if (!random_.fill(bytes)) return signing_failed();
  auto nonce = protocol::generated::DeviceProofNonce::make(
      protocol::runtime::NativeText::from_text(protocol::json::canonical::base64url_encode(bytes)));
  if (!nonce) return signing_failed();
  return ProofStamp{std::move(*nonce), static_cast<std::uint64_t>(epoch_seconds)};
}

boost::asio::awaitable<std::expected<ProofStamp, error::ClientError>> SystemProofFreshness::next() const {
  // Whole seconds, rounded down also before the epoch so that any earlier
  // time reads as negative.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  co_return stamp_at(seconds.count());
}

void SystemProofFreshness::write_debug(std::ostream& out) const {
  out << "SystemProofFreshness { random: " << random_ << " }";
}

}  // namespace velunor::client::ports
