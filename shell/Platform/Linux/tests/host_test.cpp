#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>

#include "VelunorPlatform/Linux/common/Host/host.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

std::string kernelText(VelunorPlatform::Host& host, const std::string& name) {
  std::size_t size = 0;
  if (host.sysctlByName(name, nullptr, &size) != 0) return "(unknown)";
  std::string bytes(size, '\0');
  if (host.sysctlByName(name, bytes.data(), &size) != 0) return "(failed)";
  bytes.resize(size);
  return bytes;
}

TEST(Host, KernelValuesComeFromTheRunningSystem) {
  Linux::Host host;
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  EXPECT_EQ(kernelText(host, "kern.osrelease"), std::string(system.release) + '\0');
  EXPECT_EQ(kernelText(host, "hw.machine"), std::string(system.machine) + '\0');
  EXPECT_EQ(kernelText(host, "kern.hostname"), host.hostName() + '\0');
  EXPECT_FALSE(host.hostName().empty());

  std::uint64_t memory = 0;
  std::size_t size = sizeof memory;
  ASSERT_EQ(host.sysctlByName("hw.memsize", &memory, &size), 0);
  EXPECT_EQ(size, sizeof memory);
  EXPECT_EQ(memory, static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE));
  std::int32_t processors = 0;
  size = sizeof processors;
  ASSERT_EQ(host.sysctlByName("hw.ncpu", &processors, &size), 0);
  EXPECT_EQ(processors, ::sysconf(_SC_NPROCESSORS_ONLN));

  size = 0;
  errno = 0;
  EXPECT_EQ(host.sysctlByName("kern.no.such.value", nullptr, &size), -1);
  EXPECT_EQ(errno, ENOENT);
  // A buffer too small gets what fits, and says so.
  char two[2] = {};
  size = sizeof two;
  EXPECT_EQ(host.sysctlByName("hw.machine", two, &size), -1);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(std::string(two, 2), std::string(system.machine).substr(0, 2));

  EXPECT_EQ(host.processIdentifier(), ::getpid());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(host.mainBundlePath()) / "VelunorPlatformLinux_tests"));
}

TEST(Host, TheSystemVersionIsTheDistributionsOrElseTheKernels) {
  const auto folder = desktop().directory();
  const auto osRelease = folder / "os-release";
  const auto cpuInfo = folder / "cpuinfo";
  std::ofstream(osRelease) << "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                              "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n";
  std::ofstream(cpuInfo) << "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n";
  Linux::Host host(osRelease.string(), cpuInfo.string());
  EXPECT_EQ(host.operatingSystemVersion(), (OperatingSystemVersion{12, 0, 0}));
  EXPECT_EQ(kernelText(host, "machdep.cpu.brand_string"), std::string("Intel(R) Xeon(R) CPU @ 2.20GHz") + '\0');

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
  EXPECT_EQ(Linux::Host::osReleaseField("ID=debian\nVERSION_ID='11'\n", "VERSION_ID"), "11");
  EXPECT_EQ(Linux::Host::osReleaseField("VERSION_IDS=3\n", "VERSION_ID"), std::nullopt);

  // Without a distribution's file, the kernel's release tells.
  Linux::Host bare((folder / "missing").string(), cpuInfo.string());
  utsname system{};
  ASSERT_EQ(::uname(&system), 0);
  EXPECT_EQ(bare.operatingSystemVersion(), Linux::Host::parseVersion(system.release).value());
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

TEST(Host, ALaunchedProcessGetsExactlyItsArgumentsAndEnvironment) {
  Linux::Host host;
  const auto record = desktop().directory() / "launched";
  // A descriptor of ours that is not closed on exec stays ours.
  int kept[2];
  ASSERT_EQ(::pipe(kept), 0);
  const auto started =
      host.launchProcess("/bin/sh",
                         {"-c",
                          "printf '%s|%s|%s|' \"$1\" \"$ONLY\" \"${HOME-none}\" > \"$2\"; "
                          "if [ -e /proc/self/fd/$3 ]; then echo inherited >> \"$2\"; else echo closed >> \"$2\"; fi",
                          "sh", "a b;$(c)", record.string(), std::to_string(kept[1])},
                         {{"ONLY", "this one"}});
  ::close(kept[0]);
  ::close(kept[1]);
  ASSERT_TRUE(started) << started.error();
  int status = 0;
  ASSERT_EQ(::waitpid(*started, &status, 0), *started);
  EXPECT_EQ(status, 0);
  std::ifstream in(record);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "a b;$(c)|this one|none|closed");

  EXPECT_EQ(host.launchProcess("/no/such/program", {}, {}), std::unexpected(ENOENT));
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
