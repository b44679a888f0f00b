// The two buffer exports as the shell calls them, and the checks every
// buffer taken back into the core passes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "velunor/ffi/core_buffer.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace {

using velunor::ffi::release_buffer;

TEST(BufferExports, CopyTheShellsBytesIntoAnAllocationOfExactlyTheirLength) {
  const std::array<std::uint8_t, 3> bytes{1, 2, 3};
  CoreCallStatus status{7, {}};
  CoreBuffer buffer = velunor_ffi_buffer_from_bytes(ForeignBytes{3, bytes.data()}, &status);
  EXPECT_EQ(buffer.capacity, 3u);
  EXPECT_EQ(buffer.len, 3u);
  ASSERT_NE(buffer.data, nullptr);
  EXPECT_NE(buffer.data, bytes.data());
  EXPECT_EQ(buffer.data[0], 1);
  EXPECT_EQ(buffer.data[2], 3);
  velunor_ffi_buffer_free(buffer, &status);
  // Neither export uses the status.
  EXPECT_EQ(status.code, 7);
}

TEST(BufferExports, NoBytesGiveAnEmptyBufferWithAPlaceholder) {
  const std::uint8_t byte = 9;
  for (const ForeignBytes bytes : {ForeignBytes{0, nullptr}, ForeignBytes{0, &byte}}) {
    CoreCallStatus status{};
    CoreBuffer buffer = velunor_ffi_buffer_from_bytes(bytes, &status);
    EXPECT_EQ(buffer.capacity, 0u);
    EXPECT_EQ(buffer.len, 0u);
    EXPECT_NE(buffer.data, nullptr);
    velunor_ffi_buffer_free(buffer, &status);
  }
}

TEST(BufferExports, AnEmptyBufferIsFreedWithOrWithoutData) {
  CoreCallStatus status{};
  velunor_ffi_buffer_free(CoreBuffer{0, 0, nullptr}, &status);
  velunor_ffi_buffer_free(velunor::ffi::empty_buffer(), &status);
  EXPECT_EQ(status.code, 0);
}

using BufferExportsDeathTest = ::testing::Test;

TEST_F(BufferExportsDeathTest, BrokenBuffersStopTheProcess) {
  const std::uint8_t byte = 1;
  CoreCallStatus status{};
  EXPECT_DEATH(velunor_ffi_buffer_from_bytes(ForeignBytes{3, nullptr}, &status),
               "null ForeignBytes had non-zero length");
  EXPECT_DEATH(velunor_ffi_buffer_from_bytes(ForeignBytes{-1, &byte}, &status), "bytes length negative or overflowed");
  std::uint8_t data[4] = {};
  EXPECT_DEATH(velunor_ffi_buffer_free(CoreBuffer{2, 3, data}, &status), "CoreBuffer length exceeds its capacity");
  EXPECT_DEATH(velunor_ffi_buffer_free(CoreBuffer{4, 0, nullptr}, &status), "null CoreBuffer had non-zero capacity");
  EXPECT_DEATH(velunor_ffi_buffer_free(CoreBuffer{0, 4, nullptr}, &status), "null CoreBuffer had non-zero length");
  // The same checks guard a buffer the core takes back to read it.
  EXPECT_DEATH(velunor::ffi::check_buffer(CoreBuffer{0, 1, nullptr}), "null CoreBuffer had non-zero length");
}

}  // namespace
