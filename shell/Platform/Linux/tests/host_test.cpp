#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "VelunorPlatform/Linux/common/Host/host.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

TEST(Host, TheProcessAndTheMachineAreTheRunningOnes) {
  Linux::Host host;
  EXPECT_FALSE(host.hostName().empty());
  std::array<char, 256> name{};
  ASSERT_EQ(::gethostname(name.data(), name.size() - 1), 0);
  EXPECT_EQ(host.hostName(), name.data());
  EXPECT_EQ(host.processIdentifier(), ::getpid());
}

TEST(Host, TheProcessorAndTheSystemAreNamedByTheirFiles) {
  const auto folder = desktop().directory();
  const auto osRelease = folder / "os-release";
  const auto cpuInfo = folder / "cpuinfo";
  std::ofstream(osRelease) << "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                              "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n";
  std::ofstream(cpuInfo) << "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"
                            "\nprocessor\t: 1\nmodel name\t: Another  \n";
  Linux::Host host(osRelease.string(), cpuInfo.string());
  EXPECT_EQ(host.operatingSystemVersion(), (OperatingSystemVersion{12, 0, 0}));
  EXPECT_EQ(host.systemRelease(), (SystemRelease{"Debian GNU/Linux", "Debian GNU/Linux 12 (bookworm)", "12"}));
  EXPECT_EQ(host.processorModelName(), "Intel(R) Xeon(R) CPU @ 2.20GHz");

  // A machine whose kernel names no model (many ARM boards), and a
  // distribution that gives no version.
  std::ofstream(cpuInfo, std::ios::trunc) << "processor\t: 0\nBogoMIPS\t: 108.00\nModel\t: Raspberry Pi 4\n";
  std::ofstream(osRelease, std::ios::trunc) << "NAME=\"Arch Linux\"\nBUILD_ID=rolling\n";
  EXPECT_EQ(host.processorModelName(), std::nullopt);
  EXPECT_EQ(host.systemRelease(), (SystemRelease{"Arch Linux", std::nullopt, std::nullopt}));

  // Without the files, nothing is named.
  Linux::Host bare((folder / "missing").string(), (folder / "missing too").string());
  EXPECT_EQ(bare.processorModelName(), std::nullopt);
  EXPECT_EQ(bare.systemRelease(), SystemRelease{});
}

TEST(Host, TheSystemVersionIsTheDistributionsOrElseTheKernels) {
  struct Case {
    std::string_view text;
    std::optional<OperatingSystemVersion> version;
  };
  const Case cases[] = {
      {"12", OperatingSystemVersion{12, 0, 0}},
      {"22.04", OperatingSystemVersion{22, 4, 0}},
      {"6.1.0-18-amd64", OperatingSystemVersion{6, 1, 0}},
      {"2024.1.15.7", OperatingSystemVersion{2024, 1, 15}},
      {"rolling", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& item : cases) EXPECT_EQ(Linux::Host::parseVersion(item.text), item.version) << item.text;

  // Without a distribution's file, or a version in it, the kernel's release
  // tells.
  const auto folder = desktop().directory();
  const auto osRelease = folder / "os-release without version";
  std::ofstream(osRelease) << "NAME=\"Arch Linux\"\n";
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  const auto kernels = Linux::Host::parseVersion(system.release).value();
  EXPECT_EQ(Linux::Host((folder / "missing").string(), "").operatingSystemVersion(), kernels);
  EXPECT_EQ(Linux::Host(osRelease.string(), "").operatingSystemVersion(), kernels);
}

// The file is read as the shell reads it: the distribution's rule for it.
TEST(Host, AnOsReleaseValueIsReadAsTheShellReadsIt) {
  const struct {
    std::string_view text;
    std::optional<std::string> name;
  } cases[] = {
      {"NAME=Fedora\n", "Fedora"},
      {"NAME=\"Debian GNU/Linux\"\n", "Debian GNU/Linux"},
      {"NAME='Linux Mint'\n", "Linux Mint"},
      {"NAME=\"Say \\\"hi\\\" \\$HOME \\`x\\` a\\\\b \\n\"\n", "Say \"hi\" $HOME `x` a\\b \\n"},
      {"NAME='no \\escapes'\n", "no \\escapes"},
      {"NAME=un\\ quoted\\\"\n", "un quoted\""},
      {"NAME=\"joined\"'words'more\n", "joinedwordsmore"},
      {"NAME=\"\"\n", ""},
      {"NAME=debian # a comment\n", "debian"},
      {"  NAME=indented\r\n", "indented"},
      {"NAME=first\nNAME=last\n", "last"},
      {"NAME=kept\nNAME=\"left open\n", "kept"},
      {"NAME='left open\n", std::nullopt},
      {"# NAME=commented\n", std::nullopt},
      {"NAMES=other\nPRETTY_NAME=other\nNAME", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : cases) EXPECT_EQ(Linux::Host::osReleaseField(row.text, "NAME"), row.name) << row.text;
}

TEST(Host, UuidsAreFreshVersionFourTexts) {
  Linux::Host host;
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto text = host.uuidText();
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
