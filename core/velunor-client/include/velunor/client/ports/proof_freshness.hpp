#pragma once

#include <cstdint>
#include <expected>
#include <ostream>

#include <boost/asio/awaitable.hpp>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/ports/os_random.hpp"
#include "velunor/protocol/generated/identity.hpp"

namespace velunor::client::ports {

// The nonce and time of one device proof.
struct ProofStamp {
  protocol::generated::DeviceProofNonce nonce;
  // Whole seconds since the Unix epoch, at most 253402300799.
  std::uint64_t timestamp = 0;

  friend bool operator==(const ProofStamp&, const ProofStamp&) = default;
  // The nonce prints as "[REDACTED]".
  friend std::ostream& operator<<(std::ostream& out, const ProofStamp& stamp) {
    return out << "ProofStamp { nonce: [REDACTED], timestamp: " << stamp.timestamp << " }";
  }
};

// Where the nonce and timestamp of every device proof come from, so that
// tests can fix the time. Shared between threads.
class ProofFreshness {
 public:
  virtual ~ProofFreshness() = default;
  // A new nonce on every call, and the time.
  virtual boost::asio::awaitable<std::expected<ProofStamp, error::ClientError>> next() const = 0;
  virtual void write_debug(std::ostream& out) const = 0;
};

std::ostream& operator<<(std::ostream& out, const ProofFreshness& freshness);

// 16 random bytes of the operating system as unpadded base64url, and the
// system time. A time before the epoch or past the year 9999, or a failing
// random source, is Local(signing).
class SystemProofFreshness final : public ProofFreshness {
 public:
  // Runs when first awaited and completes without suspending.
  boost::asio::awaitable<std::expected<ProofStamp, error::ClientError>> next() const override;
  // SystemProofFreshness { random: OsRandom }
  void write_debug(std::ostream& out) const override;

  // The stamp of a given time; what `next` does after reading the clock.
  std::expected<ProofStamp, error::ClientError> stamp_at(std::int64_t epoch_seconds) const;

 private:
  OsRandom random_;
};

}  // namespace velunor::client::ports
