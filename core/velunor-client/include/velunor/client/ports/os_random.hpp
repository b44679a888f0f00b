#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <span>

namespace velunor::client::ports {

// The operating system's random source. Stateless: any thread may draw.
struct OsRandom {
  // Fills all of `bytes`, or fails when the system cannot give them.
  std::expected<void, int> fill(std::span<std::uint8_t> bytes) const noexcept;

  friend std::ostream& operator<<(std::ostream& out, const OsRandom&) { return out << "OsRandom"; }
};

}  // namespace velunor::client::ports
