// Hostile counts in buffers the shell hands over: a reader reserves no more
// elements than the bytes left could hold, so the largest allocation of a
// lift stays within a small multiple of the buffer, and the answer is the
// same clean lift failure as before.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "counting_allocator.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/generated/reliability_converters.hpp"

namespace velunor::ffi {
namespace {

namespace fg = ffi::generated;
using testing::Bytes;
using testing::bytes;
using testing::Counting;

Bytes filled(std::size_t count, std::uint8_t byte) { return Bytes(count, byte); }

constexpr std::size_t kMiB = std::size_t{1} << 20;

template <typename T>
void expect_bounded_failure(const std::string& what, const Bytes& buffer, const std::string& reason) {
  SCOPED_TRACE(what);
  const CoreBuffer handed = testing::shell_buffer(buffer);
  std::size_t largest = 0;
  std::string failure;
  {
    const Counting counting;
    auto lifted = try_lift<T>(handed);
    largest = counting.largest();
    failure = lifted ? "lifted" : lifted.error().display();
  }
  EXPECT_NE(failure.find(reason), std::string::npos) << failure;
  // At most the elements the bytes could hold, each as large in memory as
  // up to four times its smallest encoding here.
  EXPECT_LE(largest, 4 * buffer.size()) << "largest allocation of a " << buffer.size() << "-byte buffer";
}

TEST(ReservationBounds, AHostileCountReservesOnlyWhatTheBytesLeftCouldHold) {
  // Completeness, no app version, four absent capabilities, then 2^31 - 1
  // steps over 64 MiB of bytes whose first step names no stage.
  expect_bounded_failure<fg::ReliabilityAttemptDiagnosticV3>(
      "diagnostic steps", bytes({{0, 0, 0, 1}, {0}, {0, 0, 0, 0}, {0x7F, 0xFF, 0xFF, 0xFF}, filled(64 * kMiB, 0x41)}),
      "Invalid ReliabilityStage enum value");
  // Every byte 0x01: a count of 16,843,009 steps over 16 MiB.
  expect_bounded_failure<fg::ExecutionTraceRecord>("trace steps", filled(16 * kMiB, 0x01), "enum value");
  // A sequence inside a sequence: one step whose attributes (the trace's
  // key to value map) claim 2^31 - 1 entries.
  expect_bounded_failure<fg::ExecutionTraceRecord>("attributes of a step",
                                                   bytes({{0, 0, 0, 1},
                                                          {0, 0, 0, 1},
                                                          {0},
                                                          filled(16, 0),
                                                          {0, 0, 0, 1},
                                                          {0x7F, 0xFF, 0xFF, 0xFF},
                                                          filled(16 * kMiB, 0x41)}),
                                                   "enum value");
  // A text claiming more bytes than follow reserves nothing.
  expect_bounded_failure<fg::ReliabilityAttemptDiagnosticV3>(
      "app version", bytes({{0, 0, 0, 1}, {1}, {0x7F, 0xFF, 0xFF, 0xFF}, filled(kMiB, 'a')}), "not enough bytes");
}

TEST(ReservationBounds, AnAllocationThatFailsIsACleanLiftFailure) {
  // 1,000 well-formed steps need more than the allocator allows here.
  Bytes buffer = bytes({{0, 0, 0, 1}, {0}, {0, 0, 0, 0}, {0, 0, 0x03, 0xE8}});
  for (int i = 0; i < 1000; ++i) {
    buffer.insert(buffer.end(), 8, 0);  // elapsed
    buffer.insert(buffer.end(), {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
  }
  buffer.push_back(0);  // no boundary
  const CoreBuffer handed = testing::shell_buffer(buffer);
  std::string failure;
  {
    const Counting counting(1024);
    auto lifted = try_lift<fg::ReliabilityAttemptDiagnosticV3>(handed);
    failure = lifted ? "lifted" : lifted.error().display();
  }
  EXPECT_EQ(failure, "std::bad_alloc");
}

}  // namespace
}  // namespace velunor::ffi
