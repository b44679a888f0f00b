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

// The blocks given back to it, and how many of them still held a set byte
// when they came back.
struct Returned {
  static inline std::size_t blocks = 0;
  static inline std::size_t dirty = 0;
};

// The standard allocator, looking at each block as it comes back.
template <class T>
struct Inspecting {
  using value_type = T;
  Inspecting() noexcept = default;
  template <class U>
  Inspecting(const Inspecting<U>&) noexcept {}
  T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    ++Returned::blocks;
    if (!all_zero(reinterpret_cast<const std::uint8_t*>(block), count * sizeof(T))) ++Returned::dirty;
    std::allocator<T>{}.deallocate(block, count);
  }
  template <class U>
  friend bool operator==(const Inspecting&, const Inspecting<U>&) noexcept {
    return true;
  }
};

template <class Allocator>
using String = std::basic_string<char, std::char_traits<char>, Allocator>;

// A string that grows gives back each block it outgrows, then its last one.
template <class Allocator>
void grown_and_dropped() {
  Returned::blocks = 0;
  Returned::dirty = 0;
  {
    String<Allocator> held(100, 'k');
    for (int i = 0; i < 8; ++i) held += std::string(100, 't');
    EXPECT_EQ(held.size(), 900U);
  }
}

TEST(Secret, AWipingAllocatorClearsEveryBlockItGivesBack) {
  grown_and_dropped<WipingAllocator<char, Inspecting>>();
  EXPECT_GE(Returned::blocks, 3U);
  EXPECT_EQ(Returned::dirty, 0U);
  // Without it the same blocks come back with the text in them.
  grown_and_dropped<Inspecting<char>>();
  EXPECT_EQ(Returned::dirty, Returned::blocks);

  std::vector<std::uint8_t> block(32, 0xA5);
  wipe(block.data(), block.size());
  EXPECT_TRUE(all_zero(block.data(), block.size()));
  EXPECT_EQ(WipingAllocator<char>{}, WipingAllocator<int>{});
}

// A timestamp header is written straight into its secret, from the shortest
// number to the longest.
TEST(Secret, ANumberIsWrittenStraightIntoTheSecret) {
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {0, "0"}, {1714552200, "1714552200"}, {18446744073709551615ULL, "18446744073709551615"}};
  for (const auto& [value, digits] : cases) EXPECT_EQ(Secret::decimal(value).view(), digits);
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
