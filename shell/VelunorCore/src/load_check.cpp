#include "VelunorCore/load_check.hpp"

#include "VelunorCore/stop_process.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace VelunorCore {

InitializationResult evaluateBoundaryContract(const BoundaryContract& contract, std::uint32_t (*version)()) {
  if (version() != contract.expectedVersion) return InitializationResult::contractVersionMismatch;
  for (const auto& checksum : contract.checksums) {
    if (checksum.entry() != checksum.expected) return InitializationResult::apiChecksumMismatch;
  }
  for (const auto& registration : contract.registrations) registration.registerTable();
  return InitializationResult::ok;
}

void ensureBoundaryInitialized() {
  static const InitializationResult result = evaluateBoundaryContract(boundaryContract(), velunor_ffi_contract_version);
  switch (result) {
    case InitializationResult::ok:
      return;
    case InitializationResult::contractVersionMismatch:
      stopProcess("velunor: boundary contract version mismatch; clean and rebuild the project");
    case InitializationResult::apiChecksumMismatch:
      stopProcess("velunor: boundary interface checksum mismatch; clean and rebuild the project");
  }
  stopProcess("velunor: boundary check gave no result");
}

}  // namespace VelunorCore
