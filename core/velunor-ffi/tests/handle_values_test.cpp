// Values that hold handles, on the core's side: a record or enum read from a
// buffer takes each handle over as an argument would (an odd one becomes a
// proxy, an even one the core object of its cell), and a read that fails
// anywhere releases everything it took, exactly once. The test plays the
// shell through the C header: counted slots 0 and 1 of its tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sample_buffers.hpp"
#include "sample_entries.hpp"
#include "velunor/ffi/generated/sample_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/object_cell.hpp"

// Named, not anonymous: the test binary compiles its files together.
namespace handle_values_test {

using velunor::ffi::Converter;
using velunor::ffi::testing::Bytes;
using velunor::ffi::testing::bytes;
using velunor::ffi::testing::lift;
using velunor::ffi::testing::received;
namespace gen = velunor::ffi::generated;
namespace sample = velunor::ffi::sample;

// The shell's side of slots 0 and 1, for every interface alike.
struct Slots {
  std::mutex mutex;
  std::vector<std::uint64_t> freed;
  std::uint64_t next = 1001;
};
Slots* slots = nullptr;

void slot_free(std::uint64_t handle) {
  std::lock_guard lock(slots->mutex);
  slots->freed.push_back(handle);
}

std::uint64_t slot_clone(std::uint64_t) {
  std::lock_guard lock(slots->mutex);
  const auto handle = slots->next;
  slots->next += 2;
  return handle;
}

const SampleTokenCallbackTable token_table{slot_free, slot_clone};
// The observer's methods are never called here.
const SampleObserverCallbackTable observer_table{slot_free, slot_clone, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr,   nullptr,    nullptr, nullptr, nullptr, nullptr};

Bytes be64(std::uint64_t value) {
  Bytes out(8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
  return out;
}
Bytes be32(std::uint32_t value) {
  const auto wide = be64(value);
  return Bytes(wide.begin() + 4, wide.end());
}
Bytes text(const std::string& value) {
  return bytes({be32(static_cast<std::uint32_t>(value.size())), Bytes(value.begin(), value.end())});
}

class HandleValues : public ::testing::Test {
 protected:
  void SetUp() override {
    slots = &slots_;
    velunor_ffi_fn_init_callback_vtable_sampletoken(&token_table);
    velunor_ffi_fn_init_callback_vtable_sampleobserver(&observer_table);
    leases_before_ = sample::leases_alive();
  }
  void TearDown() override {
    EXPECT_EQ(sample::leases_alive(), leases_before_) << "every lease handed over was released";
    slots = nullptr;
  }

  // A new core lease whose only reference is the even handle.
  static std::uint64_t lease_handle() {
    return Converter<std::shared_ptr<gen::SampleLease>>::lower(sample::make_lease(10));
  }

  std::vector<std::uint64_t> freed() {
    std::lock_guard lock(slots_.mutex);
    auto out = slots_.freed;
    std::sort(out.begin(), out.end());
    return out;
  }

  Slots slots_;
  std::uint32_t leases_before_ = 0;
};

TEST_F(HandleValues, AGrantThatFailsAnywhereReleasesEveryHandleItTookOnce) {
  struct Case {
    const char* what;
    bool observer_tag_bad;
    bool cut_label;
    bool surplus;
    std::string failure;
    std::vector<std::uint64_t> freed;
  };
  const std::vector<Case> cases{
      {"a byte after the last field", false, false, true, "junk data left in buffer after lifting (count: 1)", {7, 9}},
      {"a bad option tag", true, false, false, "unexpected tag byte for Option", {7}},
      {"a label one byte short", false, true, false, "not enough bytes remaining in buffer (2 < 3)", {7, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    slots_.freed.clear();
    const auto lease = lease_handle();
    ASSERT_EQ(sample::leases_alive(), leases_before_ + 1);
    Bytes label = text("abc");
    if (c.cut_label) label.pop_back();
    Bytes buffer = bytes({be64(7), be64(lease), c.observer_tag_bad ? Bytes{2} : bytes({{1}, be64(9)}), label});
    if (c.surplus) buffer.push_back(0);
    const auto lifted = lift<gen::Grant>(buffer);
    ASSERT_FALSE(lifted);
    EXPECT_EQ(lifted.error().display(), c.failure);
    EXPECT_EQ(freed(), c.freed) << "each proxy handed its handle back once";
    EXPECT_EQ(sample::leases_alive(), leases_before_) << "the lease lost the reference its handle carried";
  }
}

TEST_F(HandleValues, AGrantReadWholeHoldsProxiesAndTheCoresOwnObject) {
  const auto kept = sample::make_lease(10);
  const auto lease = Converter<std::shared_ptr<gen::SampleLease>>::lower(kept);
  {
    const auto lifted = lift<gen::Grant>(bytes({be64(7), be64(lease), {0}, text("g")}));
    ASSERT_TRUE(lifted) << lifted.error().display();
    EXPECT_EQ(lifted->lease, kept) << "an even handle gives back the very object";
    EXPECT_FALSE(lifted->observer);
    EXPECT_EQ(lifted->token->boundary_foreign_handle(), 1001u) << "an odd handle gives a proxy";
    EXPECT_TRUE(freed().empty());
  }
  EXPECT_EQ(freed(), std::vector<std::uint64_t>{7}) << "the proxy hands its handle back with the value";
}

TEST_F(HandleValues, HoldingCasesTakeTheirHandlesAndReleaseThemOnAnyFailure) {
  struct Case {
    const char* what;
    std::int32_t number;
    bool lease;
    Bytes rest;
    std::string failure;  // empty: lifted
    std::vector<std::uint64_t> freed;
  };
  const std::vector<Case> cases{
      {"a shell token", 2, false, be64(5), "", {5}},
      {"a shell token and a surplus byte",
       2,
       false,
       bytes({be64(5), {0}}),
       "junk data left in buffer after lifting (count: 1)",
       {5}},
      {"a lease and a spare token", 3, true, bytes({{1}, be64(11)}), "", {11}},
      {"a lease and a bad tag", 3, true, {2}, "unexpected tag byte for Option", {}},
      {"an unknown case", 4, false, be64(5), "Invalid Holding enum value: 4", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    slots_.freed.clear();
    const Bytes head = c.lease ? bytes({be32(c.number), be64(lease_handle())}) : be32(c.number);
    {
      const auto lifted = lift<gen::Holding>(bytes({head, c.rest}));
      EXPECT_EQ(lifted ? std::string() : lifted.error().display(), c.failure);
    }
    EXPECT_EQ(freed(), c.freed);
    EXPECT_EQ(sample::leases_alive(), leases_before_);
  }
}

TEST_F(HandleValues, WritingAProxyMintsAFreshOddHandleAndACoreObjectAnEvenOne) {
  const gen::Grant grant{Converter<std::shared_ptr<gen::SampleToken>>::lift(3), sample::make_lease(1), std::nullopt,
                         "w"};
  std::vector<std::uint64_t> tokens;
  for (int i = 0; i < 2; ++i) {
    const auto written = velunor::ffi::testing::lowered(grant);
    ASSERT_EQ(written.size(), 8u + 8u + 1u + 5u);
    std::uint64_t token = 0;
    std::uint64_t lease = 0;
    for (int b = 0; b < 8; ++b) {
      token = token << 8 | written[b];
      lease = lease << 8 | written[8 + b];
    }
    EXPECT_EQ(token % 2, 1u);
    EXPECT_EQ(lease % 2, 0u);
    tokens.push_back(token);
    // The shell hands the core's object back through its free export.
    CoreCallStatus status{};
    velunor_ffi_fn_free_samplelease(lease, &status);
  }
  EXPECT_EQ(tokens, (std::vector<std::uint64_t>{1001, 1003})) << "each write asks slot 1 for its own handle";
  EXPECT_TRUE(freed().empty()) << "the proxy itself is still held";
}

}  // namespace handle_values_test
