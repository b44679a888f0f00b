#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace VelunorCore {

// A checksum entry of the core and the value this half was generated with.
struct ExpectedChecksum {
  std::uint16_t (*entry)();
  std::uint16_t expected;
};

// One callback table: registerTable builds it once and hands it to the core.
struct CallbackRegistration {
  std::string_view interface;
  void (*registerTable)();
};

// What the generated half expects of the core it is linked with.
struct BoundaryContract {
  std::uint32_t expectedVersion;
  std::span<const ExpectedChecksum> checksums;          // in the order they are read
  std::span<const CallbackRegistration> registrations;  // in byte order of the names
};

// Defined by the generated half (boundary_contract.cpp).
const BoundaryContract& boundaryContract();

enum class InitializationResult : std::uint8_t { ok, contractVersionMismatch, apiChecksumMismatch };

// The check itself: the version, then each checksum until the first that
// differs, then (only when all match) every registration in order.
InitializationResult evaluateBoundaryContract(const BoundaryContract& contract, std::uint32_t (*version)());

// Evaluates the check once per process (concurrent first callers wait for
// that one evaluation) and stops the process unless it passed. Every
// boundary call runs it first.
void ensureBoundaryInitialized();

}  // namespace VelunorCore
