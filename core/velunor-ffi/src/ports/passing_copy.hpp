#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "velunor/protocol/secret.hpp"

namespace velunor::ffi::ports {

// A shell call takes its own vector of a secret's bytes (a sealed blob, a
// stored item, a message to sign): a copy that is cleared on the way out.
struct PassingCopy {
  explicit PassingCopy(std::span<const std::uint8_t> from) : bytes(from.begin(), from.end()) {}
  PassingCopy(const PassingCopy&) = delete;
  PassingCopy& operator=(const PassingCopy&) = delete;
  ~PassingCopy() { protocol::wipe(bytes); }
  std::vector<std::uint8_t> bytes;
};

}  // namespace velunor::ffi::ports
