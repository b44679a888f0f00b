// Values that hold handles, through the generated shell half and the sample
// core: the shell's objects cross under odd handles from its maps, the core's
// under even ones; a value that fails to read on either side releases every
// handle it took, and the maps and the core's objects come back to where
// they were.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VelunorCore/generated/sample_converters.hpp"
#include "VelunorCore/generated/sample_objects.hpp"
#include "test_buffers.hpp"

namespace VelunorCore {
namespace handle_values_test {

using testing::Bytes;
using testing::coreBytes;
using TokenConverter = BoundaryConverter<std::shared_ptr<SampleToken>>;

class ShellToken final : public SampleToken {};

Bytes be64(std::uint64_t value) {
  Bytes out(8);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
  return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A lease the core made, whose only reference is the raw even handle.
std::uint64_t rawLease() {
  return coreCall([](CoreCallStatus* status) { return velunor_ffi_fn_func_sample_lease(10, status); },
                  [](std::uint64_t handle) { return handle; });
}

TEST(HandleValues, AGrantCrossesToTheCoreAndBackAsTheVeryObjects) {
  const auto tokens = TokenConverter::handleMap().size();
  const auto leases = sampleLeasesAlive();
  auto token = std::make_shared<ShellToken>();
  auto grant = Grant{token, sampleLease(10), std::nullopt, "g"};
  EXPECT_EQ(sampleLeasesAlive(), leases + 1);

  EXPECT_EQ(sampleGrantLabel(grant, 5), "g renewed") << "the core called its own lease, named by an even handle";
  EXPECT_EQ(sampleGrantLabel(grant, 11), "g");
  EXPECT_EQ(TokenConverter::handleMap().size(), tokens) << "the core's proxies handed their handles back";

  auto holder = sampleHolder();
  holder->take(grant);
  EXPECT_EQ(TokenConverter::handleMap().size(), tokens + 1) << "the core keeps the token's proxy";
  for (int i = 0; i < 2; ++i) {
    const auto given = holder->give();
    EXPECT_EQ(given.token, token) << "the shell's object comes back under a fresh odd handle";
    EXPECT_TRUE(given.lease->renew(10));
    EXPECT_EQ(given.label, "g");
  }
  holder.reset();
  grant.lease.reset();
  EXPECT_EQ(TokenConverter::handleMap().size(), tokens);
  EXPECT_EQ(sampleLeasesAlive(), leases);
}

// The bytes of a grant over a fresh token and a fresh raw lease, with the
// option tag of its observer and its label as the case gives them.
struct Broken {
  const char* what;
  Bytes tail;
};
const std::vector<Broken> brokenGrants{
    {"a byte after the last field", {0, 0, 0, 0, 1, 'g', 0}},
    {"a bad option tag", {2}},
    {"a label one byte short", {0, 0, 0, 0, 2, 'g'}},
};

TEST(HandleValues, AGrantTheShellCannotReadReleasesWhatItTook) {
  const auto tokens = TokenConverter::handleMap().size();
  const auto leases = sampleLeasesAlive();
  for (const auto& broken : brokenGrants) {
    SCOPED_TRACE(broken.what);
    const auto token = TokenConverter::handleMap().insert(std::make_shared<ShellToken>());
    const auto buffer = joined({be64(token), be64(rawLease()), broken.tail});
    EXPECT_ANY_THROW(liftBuffer<Grant>(coreBytes(buffer)));
    EXPECT_EQ(TokenConverter::handleMap().size(), tokens) << "the token was taken out of its map";
    EXPECT_EQ(sampleLeasesAlive(), leases) << "the lease's handle went back through its free export";
  }
}

TEST(HandleValues, AGrantTheCoreCannotReadReleasesWhatItTook) {
  const auto tokens = TokenConverter::handleMap().size();
  const auto leases = sampleLeasesAlive();
  for (const auto& broken : brokenGrants) {
    SCOPED_TRACE(broken.what);
    const auto token = TokenConverter::handleMap().insert(std::make_shared<ShellToken>());
    const auto buffer = joined({be64(token), be64(rawLease()), broken.tail});
    CoreCallStatus status{};
    const auto answer = velunor_ffi_fn_func_sample_grant_label(coreBytes(buffer), 1, &status);
    EXPECT_EQ(answer.len, 0u);
    ASSERT_EQ(status.code, 2);
    EXPECT_TRUE(liftString(status.error_buf).starts_with("Failed to convert arg 'grant':\n"));
    EXPECT_EQ(TokenConverter::handleMap().size(), tokens) << "the core's proxy called slot 0";
    EXPECT_EQ(sampleLeasesAlive(), leases);
  }
}

}  // namespace handle_values_test
}  // namespace VelunorCore
