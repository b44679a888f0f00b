// The description of this machine: the chip from the processor's brand,
// the system from its version, and the brand's bounded read.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "VelunorAgent/System/this_computer_description.hpp"
#include "VelunorPlatform/Simulated/scripted_host.hpp"

namespace VelunorAgent::testing::this_computer_test {

using VelunorPlatform::Simulated::ScriptedHost;

constexpr const char* brandName = "machdep.cpu.brand_string";

TEST(ThisMacChip, OnlyAnAppleChipWithAKnownTierIsNamed) {
  const struct {
    const char* brand;
    std::optional<std::string> chip;
  } cases[] = {
      {"Apple M1", "M1"},
      {"Apple M4 Max", "M4 Max"},
      {"Apple M3 Pro", "M3 Pro"},
      {"Apple M1 Ultra", "M1 Ultra"},
      {"Apple  M2   Pro", "M2 Pro"},
      {" Apple M2 ", "M2"},
      {"Apple M2 Pro Max", std::nullopt},
      {"Apple M", std::nullopt},
      {"Apple MX1", std::nullopt},
      {"Apple M3 Extreme", std::nullopt},
      {"Apple M3 pro", std::nullopt},
      {"Apple m3", std::nullopt},
      {"Apple", std::nullopt},
      {"apple M1", std::nullopt},
      {"Apple M\xd9\xa3", std::nullopt},  // a numeral, but not an ASCII digit
      {"Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : cases) EXPECT_EQ(ThisComputerDescription::chipFromBrand(row.brand), row.chip) << row.brand;
}

TEST(ThisMacSystem, OnlyANamedMajorVersionIsShownWithoutItsPatch) {
  const struct {
    std::int64_t major;
    std::int64_t minor;
    std::optional<std::string> system;
  } cases[] = {
      {13, 6, std::nullopt}, {14, 6, "Sonoma 14.6"}, {15, 2, "Sequoia 15.2"},
      {26, 0, "Tahoe 26.0"}, {27, 0, std::nullopt},  {0, 0, std::nullopt},
  };
  for (const auto& row : cases)
    EXPECT_EQ(ThisComputerDescription::systemFromVersion(row.major, row.minor), row.system) << row.major;
}

TEST(ThisMacDescribe, KeepsTheNameAndLeavesOutWhatTheHostCannotTell) {
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // the kernel's value, none when unknown
    std::optional<std::size_t> reportedSize;
    std::optional<std::string> chip;
  };
  const Case cases[] = {
      {"a plain brand", std::string("Apple M2 Pro"), std::nullopt, "M2 Pro"},
      {"the terminating zero and what follows it", std::string("Apple M1\0Max", 12), std::nullopt, "M1"},
      {"a zero first byte", std::string("\0Apple M1", 9), std::nullopt, std::nullopt},
      {"a brand reported longer than 256 bytes", std::string("Apple M1"), 257, std::nullopt},
      {"a brand of exactly 256 bytes", std::string("Apple M4") + std::string(248, ' '), std::nullopt, "M4"},
      {"a size of zero", std::string("Apple M1"), 0, std::nullopt},
      {"no brand at all", std::nullopt, std::nullopt, std::nullopt},
      {"invalid UTF-8 is replaced, not trusted", std::string("Apple M1\xff"), std::nullopt, std::nullopt},
  };
  for (const auto& row : cases) {
    ScriptedHost host;
    if (row.bytes) host.setKernelValue(brandName, *row.bytes, row.reportedSize);
    host.setOperatingSystemVersion({15, 2, 1});
    const auto description = SystemThisComputer::describe(host, "Ada's MacBook");
    EXPECT_EQ(description, (ThisComputerDescription{"Ada's MacBook", row.chip, "Sequoia 15.2"})) << row.what;
  }

  ScriptedHost host;
  host.setKernelValue(brandName, "Apple M1\xff");
  EXPECT_EQ(SystemThisComputer::processorBrand(host), "Apple M1\xef\xbf\xbd");
  host.setOperatingSystemVersion({27, 1, 0});
  EXPECT_EQ(SystemThisComputer::describe(host, "Mac").system, std::nullopt);
}

}  // namespace VelunorAgent::testing::this_computer_test
