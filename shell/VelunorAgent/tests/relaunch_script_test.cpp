// The relaunch script under the real shell, every tool it names replaced by
// a stub that records its arguments: the wait for the old process, the
// verification, the opening and the detach of the disk image.

#include <gtest/gtest.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "VelunorAgent/System/relaunch_helper.hpp"

namespace VelunorAgent::testing::relaunch_script_test {

namespace fs = std::filesystem;

// A folder of stub tools: each appends its name and its arguments, each in
// brackets, as one line to the log, using only the shell's built-ins.
class Stubs {
 public:
  Stubs() {
    std::string pattern = (fs::temp_directory_path() / "velunor-relaunch-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    folder_ = pattern;
    const std::string record = "printf '%s' \"$(basename_)\" >> " + at("log") +
                               "\nfor a; do printf ' [%s]' \"$a\" >> " + at("log") + "; done\nprintf '\\n' >> " +
                               at("log") + "\n";
    stub("kill", record + "read n < " + at("kill.count") + "\nn=$((n + 1))\necho \"$n\" > " + at("kill.count") +
                     "\nread alive < " + at("alive") + "\n[ \"$n\" -le \"$alive\" ]\n");
    stub("sleep", record);
    stub("codesign", record + "read status < " + at("codesign.status") + "\nexit \"$status\"\n");
    stub("open", record + "read status < " + at("open.status") + "\nexit \"$status\"\n");
    stub("hdiutil", record +
                        "if [ \"$1\" = info ]; then\n  while IFS= read -r line; do printf '%s\\n' \"$line\"; done < " +
                        at("listing") + "\nfi\n");
    set("kill.count", "0");
  }
  ~Stubs() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  RelaunchHelper::Tools tools() const {
    return {(folder_ / "kill").string(), (folder_ / "sleep").string(), (folder_ / "codesign").string(),
            (folder_ / "open").string(), (folder_ / "hdiutil").string()};
  }
  void set(const std::string& name, const std::string& text) const { std::ofstream(folder_ / name) << text << '\n'; }
  std::vector<std::string> log() const {
    std::ifstream file(folder_ / "log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }
  const fs::path& folder() const noexcept { return folder_; }

 private:
  std::string at(const std::string& name) const { return "'" + (folder_ / name).string() + "'"; }
  void stub(const std::string& name, const std::string& body) const {
    const auto path = folder_ / name;
    std::string text = "#!/bin/sh\nbasename_() { printf '%s' '" + name + "'; }\n" + body;
    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0755);
  }

  fs::path folder_;
};

// Runs the script under /bin/sh with exactly its environment; answers the
// exit status.
int runScript(const Stubs& stubs, const VelunorPlatform::ProcessEnvironment& environment) {
  const auto arguments = RelaunchHelper::arguments(stubs.tools());
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  std::vector<char*> argv{const_cast<char*>("sh")};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawn(&child, std::string(RelaunchHelper::shell).c_str(), nullptr, nullptr, argv.data(), envp.data()) !=
      0)
    return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(RelaunchHelper, TheEnvironmentHoldsExactlyTheFourValues) {
  const VelunorPlatform::ProcessEnvironment expected{{"VELUNOR_PID", "4242"},
                                                     {"VELUNOR_APPLICATION", "/Applications/Velunor.app"},
                                                     {"VELUNOR_VOLUME", ""},
                                                     {"VELUNOR_REQUIREMENT", "identifier \"com.velunor.app\""}};
  EXPECT_EQ(RelaunchHelper::environment(4242, "/Applications/Velunor.app", "", "identifier \"com.velunor.app\""),
            expected);
  const auto arguments = RelaunchHelper::arguments();
  ASSERT_EQ(arguments.size(), 2U);
  EXPECT_EQ(arguments[0], "-c");
  // Every tool by its absolute path; no value of the move in the text.
  for (const auto* tool : {"'/bin/kill' -0", "'/bin/sleep' 0.2", "'/usr/bin/codesign' --verify", "'/usr/bin/open' ",
                           "'/usr/bin/hdiutil' info", "'/usr/bin/hdiutil' detach -quiet"})
    EXPECT_NE(arguments[1].find(tool), std::string::npos) << tool;
}

TEST(RelaunchScript, WaitsVerifiesOpensAndDetachesOnlyWhatItShould) {
  const std::string application = "/Applications/Velunor.app";
  const std::string requirement = "identifier \"com.velunor.app\" and anchor trusted";
  const std::string oddApplication = "/Applications/Velunor \"Beta\" it's $(touch pwned).app";
  const std::string oddVolume = "/Volumes/Velunor `touch pwned` 2";
  const auto verify = [&](const std::string& app) {
    return "codesign [--verify] [--strict] [--deep] [--all-architectures] [--test-requirement] [=" + requirement +
           "] [--] [" + app + "]";
  };
  struct Case {
    const char* what;
    int alive;  // how many checks find the old process
    int codesignStatus;
    int openStatus;
    std::string application;
    std::string volume;
    std::string listing;
    int exitStatus;
    int kills;
    int sleeps;
    std::vector<std::string> after;  // the log after the wait
  };
  const Case cases[] = {
      {"a process that ends after three checks",
       3,
       0,
       0,
       application,
       "/Volumes/Velunor",
       "/dev/disk4s1\tApple_HFS\t/Volumes/Velunor",
       0,
       4,
       3,
       {verify(application), "open [" + application + "]", "hdiutil [info]",
        "hdiutil [detach] [-quiet] [/Volumes/Velunor]"}},
      {"a process that never ends", 1000, 0, 0, application, "/Volumes/Velunor", "", 0, 301, 300, {}},
      {"a verification failure", 0, 1, 0, application, "/Volumes/Velunor", "", 1, 1, 0, {verify(application)}},
      {"an opening failure",
       0,
       0,
       1,
       application,
       "/Volumes/Velunor",
       "",
       1,
       1,
       0,
       {verify(application), "open [" + application + "]"}},
      {"no volume",
       0,
       0,
       0,
       application,
       "",
       "/dev/disk4s1\tApple_HFS\t",
       0,
       1,
       0,
       {verify(application), "open [" + application + "]"}},
      {"a volume already ejected",
       0,
       0,
       0,
       application,
       "/Volumes/Velunor",
       "/dev/disk3\tGUID_partition_scheme\t\n/dev/disk3s1\tApple_HFS\t/Volumes/Velunor 1\n/Volumes/Velunor\tx",
       0,
       1,
       0,
       {verify(application), "open [" + application + "]", "hdiutil [info]"}},
      {"a path with spaces and quotes",
       0,
       0,
       0,
       oddApplication,
       oddVolume,
       "/dev/disk5s1\t\t" + oddVolume,
       0,
       1,
       0,
       {verify(oddApplication), "open [" + oddApplication + "]", "hdiutil [info]",
        "hdiutil [detach] [-quiet] [" + oddVolume + "]"}},
  };
  for (const auto& row : cases) {
    Stubs stubs;
    stubs.set("alive", std::to_string(row.alive));
    stubs.set("codesign.status", std::to_string(row.codesignStatus));
    stubs.set("open.status", std::to_string(row.openStatus));
    stubs.set("listing", row.listing);
    const auto status = runScript(stubs, RelaunchHelper::environment(4242, row.application, row.volume, requirement));
    EXPECT_EQ(status, row.exitStatus) << row.what;

    auto log = stubs.log();
    int kills = 0;
    int sleeps = 0;
    std::vector<std::string> after;
    for (const auto& line : log) {
      if (line == "kill [-0] [4242]")
        ++kills;
      else if (line == "sleep [0.2]")
        ++sleeps;
      else
        after.push_back(line);
    }
    EXPECT_EQ(kills, row.kills) << row.what;
    EXPECT_EQ(sleeps, row.sleeps) << row.what;
    EXPECT_EQ(after, row.after) << row.what;
    EXPECT_FALSE(fs::exists(stubs.folder() / "pwned")) << row.what;
    EXPECT_FALSE(fs::exists("pwned")) << row.what;
  }
}

}  // namespace VelunorAgent::testing::relaunch_script_test
