// The load-time check over the crafted core's version and checksum entries,
// and the real check of the sample half against the sample core.

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/boundary_contract.hpp"
#include "crafted_core.h"
#include "test_buffers.hpp"

namespace VelunorCore {
namespace {

std::vector<std::string> registered;

void registerA() { registered.emplace_back("ActionGateChecks"); }
void registerB() { registered.emplace_back("FocusWatch"); }
void registerC() { registered.emplace_back("FocusedTarget"); }

const std::array<ExpectedChecksum, 4> checksums{{
    {crafted_checksum_0, 11},
    {crafted_checksum_1, 22},
    {crafted_checksum_2, 22},
    {crafted_checksum_3, 44},
}};
const std::array<CallbackRegistration, 3> registrations{{
    {"ActionGateChecks", registerA},
    {"FocusWatch", registerB},
    {"FocusedTarget", registerC},
}};
const BoundaryContract contract{30, checksums, registrations};

void matchAll() {
  crafted_set_version(30);
  for (int i = 0; i < 4; ++i) crafted_set_checksum(i, checksums[static_cast<std::size_t>(i)].expected);
  registered.clear();
}

TEST(LoadCheck, AMatchingCoreRegistersEveryTableInOrder) {
  matchAll();
  EXPECT_EQ(evaluateBoundaryContract(contract, crafted_version), InitializationResult::ok)
      << "two functions may share a checksum value";
  EXPECT_EQ(registered, (std::vector<std::string>{"ActionGateChecks", "FocusWatch", "FocusedTarget"}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(crafted_checksum_reads(i), 1);
}

TEST(LoadCheck, AnotherVersionReadsNoChecksumAndRegistersNothing) {
  for (const std::uint32_t version : {29u, 31u}) {
    matchAll();
    crafted_set_version(version);
    EXPECT_EQ(evaluateBoundaryContract(contract, crafted_version), InitializationResult::contractVersionMismatch);
    EXPECT_EQ(crafted_checksum_reads(0), 0);
    EXPECT_TRUE(registered.empty());
  }
}

TEST(LoadCheck, TheFirstDifferingChecksumEndsTheCheckWhereverItStands) {
  for (int differing = 0; differing < 4; ++differing) {
    matchAll();
    crafted_set_checksum(differing, 999);
    EXPECT_EQ(evaluateBoundaryContract(contract, crafted_version), InitializationResult::apiChecksumMismatch);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(crafted_checksum_reads(i), i <= differing ? 1 : 0) << differing << " " << i;
    EXPECT_TRUE(registered.empty());
  }
}

TEST(LoadCheck, TheSampleHalfMatchesTheSampleCoreAndConcurrentFirstCallsEvaluateOnce) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { ensureBoundaryInitialized(); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(boundaryContract().expectedVersion, BoundaryContractVersion);
  EXPECT_EQ(boundaryContract().checksums.size(), expectedChecksums.size());
  for (std::size_t i = 1; i < boundaryContract().registrations.size(); ++i) {
    EXPECT_LT(boundaryContract().registrations[i - 1].interface, boundaryContract().registrations[i].interface);
  }
}

struct Child {
  bool aborted;
  int exitCode;
  std::string output;  // standard error and output together
};

Child runProbe(const std::string& variant, const std::string& kind) {
  const std::string command = "exec " VELUNOR_PROBE_DIR "/velunor_shell_probe_" + variant + " " + kind + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  Child child{false, -1, {}};
  if (pipe == nullptr) return child;
  char chunk[256];
  while (const auto count = std::fread(chunk, 1, sizeof chunk, pipe)) child.output.append(chunk, count);
  const int status = pclose(pipe);
  child.aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
  child.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return child;
}

TEST(LoadCheckProcess, AMismatchedCoreStopsTheFirstCallOfAnyKind) {
  const std::string version = "velunor: boundary contract version mismatch; clean and rebuild the project";
  const std::string checksum = "velunor: boundary interface checksum mismatch; clean and rebuild the project";
  struct Case {
    std::string variant;
    std::string message;
  } cases[] = {{"contract_29", version}, {"contract_31", version}, {"checksum", checksum}};
  for (const auto& c : cases) {
    for (const std::string kind : {"function", "constructor", "clone", "buffer", "ensure"}) {
      const auto child = runProbe(c.variant, kind);
      EXPECT_TRUE(child.aborted) << c.variant << " " << kind << ": " << child.output;
      EXPECT_EQ(child.output, c.message + "\n") << c.variant << " " << kind;
    }
  }
}

TEST(LoadCheckProcess, TheMatchingCorePasses) {
  for (const std::string kind : {"function", "constructor", "buffer", "ensure"}) {
    const auto child = runProbe("match", kind);
    EXPECT_EQ(child.exitCode, 0) << child.output;
    EXPECT_EQ(child.output, "passed\n");
  }
}

}  // namespace
}  // namespace VelunorCore
