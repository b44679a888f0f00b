#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "velunor/protocol/secret.hpp"

namespace velunor::protocol {
namespace {

bool all_zero(const std::uint8_t* bytes, std::size_t count) {
  return std::all_of(bytes, bytes + count, [](std::uint8_t byte) { return byte == 0; });
}

// clear() is what destruction and reassignment run before the storage goes;
// it clears the storage where it lies and keeps it, so the test can look.
TEST(Secret, ClearingLeavesOnlyZerosWhereTheBytesWere) {
  Secret token(std::string_view("Bearer eyJhbGciOiJFUzI1NiJ9.secret-part"));
  const auto* storage = token.bytes().data();
  const std::size_t size = token.size();
  token.clear();
  EXPECT_TRUE(token.empty());
  EXPECT_TRUE(all_zero(storage, size));
}

TEST(Secret, TakingAStringOrVectorLeavesNoCopyBehind) {
  // A long string lives on the heap, a short one inside the string object.
  for (const std::string& text : {std::string(64, 's'), std::string("short")}) {
    std::string source = text;
    const auto* storage = reinterpret_cast<const std::uint8_t*>(source.data());
    const std::size_t capacity = source.capacity();
    const Secret taken = Secret::taking(source);
    EXPECT_EQ(taken.view(), text);
    EXPECT_TRUE(source.empty());
    EXPECT_TRUE(all_zero(storage, capacity)) << text;
  }
  std::vector<std::uint8_t> blob{1, 2, 3, 4};
  const auto* storage = blob.data();
  const Secret adopted(std::move(blob));
  // Taken over, not copied: the same storage.
  EXPECT_EQ(adopted.bytes().data(), storage);

  std::vector<std::uint8_t> passing{9, 9, 9};
  passing.reserve(16);
  const auto* held = passing.data();
  wipe(passing);
  EXPECT_TRUE(passing.empty());
  EXPECT_TRUE(all_zero(held, 16));
}

TEST(Secret, AWipingAllocatorClearsWhatItGivesBack) {
  std::vector<std::uint8_t> block(32, 0xA5);
  wipe(block.data(), block.size());
  EXPECT_TRUE(all_zero(block.data(), block.size()));

  // A container on the allocator works as on the standard one.
  std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> held(100, 'k');
  held += std::string_view("more");
  EXPECT_EQ(held.size(), 104U);
  EXPECT_EQ(WipingAllocator<char>{}, WipingAllocator<int>{});
}

TEST(Secret, PrintsRedactedAndComparesByValue) {
  const Secret a(std::string_view("abc"));
  const Secret b(std::vector<std::uint8_t>{'a', 'b', 'c'});
  std::ostringstream out;
  out << a;
  EXPECT_EQ(out.str(), "[REDACTED]");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, Secret(std::string_view("abd")));
  EXPECT_NE(a, Secret(std::string_view("ab")));
  Secret copy = a;
  EXPECT_EQ(copy, a);
  Secret moved = std::move(copy);
  EXPECT_EQ(moved.view(), "abc");
  copy = moved;
  moved = Secret(std::string_view("other"));
  EXPECT_EQ(copy.view(), "abc");
  EXPECT_EQ(moved.view(), "other");
}

}  // namespace
}  // namespace velunor::protocol
