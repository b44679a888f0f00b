// The description of this machine: the chip from the processor's model
// name, the system from the distribution's release, and the model name's
// bounded read.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "VelunorAgent/System/this_computer_description.hpp"
#include "VelunorPlatform/Simulated/scripted_host.hpp"

namespace VelunorAgent::testing::this_computer_test {

using VelunorPlatform::SystemRelease;
using VelunorPlatform::Simulated::ScriptedHost;

TEST(ThisComputerChip, TheModelNameIsShownFoldedWithoutMarksClockOrClosingWord) {
  const struct {
    const char* model;
    std::optional<std::string> chip;
  } cases[] = {
      {"Intel(R) Core(TM) i7-9750H CPU @ 2.60GHz", "Intel Core i7-9750H"},
      {"13th Gen Intel(R) Core(TM) i7-1360P", "13th Gen Intel Core i7-1360P"},
      {"Intel(R) Xeon(R) CPU @ 2.20GHz", "Intel Xeon"},
      {"AMD Ryzen 7 5800X 8-Core Processor", "AMD Ryzen 7 5800X 8-Core"},
      {"AMD Ryzen 9 7950X 16-Core Processor           ", "AMD Ryzen 9 7950X 16-Core"},
      {"Intel(r) Pentium(tm) 4 CPU 3.00GHz", "Intel Pentium 4 CPU 3.00GHz"},
      {"Fast\xc2\xae Chip\xe2\x84\xa2 X1", "Fast Chip X1"},
      {"  AMD\tEPYC   7B13  64-Core Processor ", "AMD EPYC 7B13 64-Core"},
      {"QEMU Virtual CPU version 2.5+", "QEMU Virtual CPU version 2.5+"},
      {"Processor", std::nullopt},
      {"(R) (TM) CPU", std::nullopt},
      {"@ 2.20GHz", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      // What was not text cannot be named with certainty.
      {"Intel \xef\xbf\xbd Core", std::nullopt},
  };
  for (const auto& row : cases) EXPECT_EQ(ThisComputerDescription::chipFromModelName(row.model), row.chip) << row.model;
}

TEST(ThisComputerSystem, TheDistributionsNameWithItsVersionOrNothing) {
  const struct {
    const char* what;
    SystemRelease release;
    std::optional<std::string> system;
  } cases[] = {
      {"a name and a version", {"Debian GNU/Linux", "Debian GNU/Linux 12 (bookworm)", "12"}, "Debian GNU/Linux 12"},
      {"a dotted version", {"Ubuntu", "Ubuntu 24.04.1 LTS", "24.04"}, "Ubuntu 24.04"},
      // The numbers of another system's releases are only numbers here.
      {"a version of 15", {"openSUSE Leap", std::nullopt, "15.6"}, "openSUSE Leap 15.6"},
      {"a version of 14", {"Some Linux", std::nullopt, "14"}, "Some Linux 14"},
      {"no version (a rolling release)", {"Arch Linux", "Arch Linux", std::nullopt}, "Arch Linux"},
      {"blanks folded", {"  Fedora   Linux ", std::nullopt, " 41 "}, "Fedora Linux 41"},
      {"a blank version", {"Fedora Linux", std::nullopt, ""}, "Fedora Linux"},
      {"only a pretty name", {std::nullopt, "Gentoo Linux", std::nullopt}, "Gentoo Linux"},
      {"a blank name, a pretty name", {"", "Void Linux", "1"}, "Void Linux"},
      {"a version alone", {std::nullopt, std::nullopt, "12"}, std::nullopt},
      {"nothing", {}, std::nullopt},
      {"a name that is not text", {"Debian\xff", std::nullopt, "12"}, std::nullopt},
      {"a version that is not text", {"Debian GNU/Linux", std::nullopt, "1\xc3"}, "Debian GNU/Linux"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(ThisComputerDescription::systemFromRelease(row.release), row.system) << row.what;
}

TEST(ThisComputerDescribe, KeepsTheNameAndLeavesOutWhatTheHostCannotTell) {
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // the kernel's model name, none when it gives none
    std::optional<std::string> chip;
  };
  const Case cases[] = {
      {"a plain model name", std::string("AMD Ryzen 5 3600 6-Core Processor"), "AMD Ryzen 5 3600 6-Core"},
      {"a zero byte and what follows it", std::string("AMD Ryzen 5\0 Pro", 16), "AMD Ryzen 5"},
      {"a zero first byte", std::string("\0AMD Ryzen 5", 12), std::nullopt},
      {"a model name longer than 256 bytes", std::string("AMD Ryzen 5") + std::string(246, ' '), std::nullopt},
      {"a model name of exactly 256 bytes", std::string("AMD Ryzen 5") + std::string(245, ' '), "AMD Ryzen 5"},
      {"an empty model name", std::string(), std::nullopt},
      {"no model name at all", std::nullopt, std::nullopt},
      {"invalid UTF-8 is replaced, not trusted", std::string("AMD Ryzen 5\xff"), std::nullopt},
  };
  for (const auto& row : cases) {
    ScriptedHost host;
    host.setProcessorModelName(row.bytes);
    host.setSystemRelease({"Debian GNU/Linux", "Debian GNU/Linux 12 (bookworm)", "12"});
    const auto description = SystemThisComputer::describe(host, "Ada's ThinkPad");
    EXPECT_EQ(description, (ThisComputerDescription{"Ada's ThinkPad", row.chip, "Debian GNU/Linux 12"})) << row.what;
  }

  ScriptedHost host;
  host.setProcessorModelName("AMD Ryzen 5\xff");
  EXPECT_EQ(SystemThisComputer::processorModelName(host), "AMD Ryzen 5\xef\xbf\xbd");
  // The version's numbers are not what names the system.
  host.setOperatingSystemVersion({15, 2, 0});
  EXPECT_EQ(SystemThisComputer::describe(host, "Workstation").system, std::nullopt);
}

}  // namespace VelunorAgent::testing::this_computer_test
