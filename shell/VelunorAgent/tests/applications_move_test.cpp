// The move of the running bundle into the Applications folder: where it
// lives, what the move does with an installed copy, the placement on real
// folders, and the hand-over to the relaunch script.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/System/applications_move.hpp"
#include "VelunorAgent/System/relaunch_helper.hpp"
#include "VelunorPlatform/Simulated/digest_code_signing.hpp"
#include "VelunorPlatform/Simulated/real_files.hpp"
#include "VelunorPlatform/Simulated/scripted_host.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorAgent::testing::applications_move_test {

namespace fs = std::filesystem;
namespace Platform = VelunorPlatform;
using Platform::Simulated::DigestCodeSigning;
using Platform::Simulated::RealFiles;
using Platform::Simulated::ScriptedHost;

constexpr const char* ownRequirement = "identifier \"com.velunor.app\" and anchor trusted";
constexpr const char* installedPath = "/Applications/Velunor.app";
constexpr const char* imageBundle = "/Volumes/Velunor/Velunor.app";

fs::path temporaryFolder(const char* name) {
  std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  return pattern;
}

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(MovePlan, BuildsCompareByTheValueOfTheirNumbers) {
  const struct {
    const char* a;
    const char* b;
    std::strong_ordering order;
  } cases[] = {
      {"9", "10", std::strong_ordering::less},      {"10", "9", std::strong_ordering::greater},
      {"010", "10", std::strong_ordering::equal},   {"1.10", "1.9", std::strong_ordering::greater},
      {"1.2", "1.2.1", std::strong_ordering::less}, {"2a", "2b", std::strong_ordering::less},
      {"0", "0", std::strong_ordering::equal},      {"100", "99b", std::strong_ordering::greater},
  };
  for (const auto& row : cases) EXPECT_EQ(compareBuilds(row.a, row.b), row.order) << row.a << " vs " << row.b;
}

TEST(MovePlan, ReplacesOnlyAnOlderOrStillQuarantinedCopyThatIsNotRunning) {
  const struct {
    std::optional<std::string> installed;
    const char* own;
    bool quarantined;
    bool runs;
    MovePlan plan;
  } cases[] = {
      {std::nullopt, "10", false, false, MovePlan::copy},  {std::nullopt, "10", false, true, MovePlan::copy},
      {"9", "10", false, false, MovePlan::replace},        {"10", "9", false, false, MovePlan::openInstalled},
      {"10", "10", false, false, MovePlan::openInstalled}, {"10", "10", true, false, MovePlan::replace},
      {"9", "10", true, true, MovePlan::openInstalled},    {"10", "10", true, true, MovePlan::openInstalled},
  };
  for (const auto& row : cases)
    EXPECT_EQ(decide(row.installed, row.own, row.quarantined, row.runs), row.plan)
        << row.installed.value_or("none") << " vs " << row.own << " q" << row.quarantined << " r" << row.runs;
}

// A desktop whose file system lies in a temporary folder, with this
// application's bundle on a mounted disk image unless a test puts it
// elsewhere.
class Move : public ::testing::Test {
 protected:
  Move() {
    files_.mountVolume("/Volumes/Velunor", true);
    files_.mountVolume("/Volumes/Backup", false);
    fs::create_directories(files_.local("/Applications"));
    queue_.poll();
  }
  ~Move() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A signed bundle with its build, an executable and a resource.
  void makeBundle(const std::string& path, std::optional<std::string> build,
                  const std::string& requirement = ownRequirement,
                  const std::string& executable = "velunor executable") {
    const fs::path folder = files_.local(path);
    std::string information = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n";
    information += "  <key>CFBundleIdentifier</key>\n  <string>com.velunor.app</string>\n";
    if (build) information += "  <key>CFBundleVersion</key>\n  <string>" + *build + "</string>\n";
    information += "</dict>\n</plist>\n";
    write(folder / "Contents/Info.plist", information);
    write(folder / "Contents/MacOS/Velunor", executable);
    write(folder / "Contents/Resources/en.lproj/strings.txt", "strings");
    ASSERT_TRUE(signing_.sign(path, requirement));
  }
  std::unique_ptr<ApplicationsMove> running(const std::string& bundle) {
    host_.setProcess(400, bundle);
    return std::make_unique<ApplicationsMove>(MoveFacilities{host_, files_, signing_, world_.workspace(), queue_});
  }
  MoveOutcome move(ApplicationsMove& mover) {
    std::optional<MoveOutcome> outcome;
    boost::asio::co_spawn(Platform::mainExecutor(queue_), mover.moveAndRelaunch(),
                          [&](std::exception_ptr error, MoveOutcome value) {
                            EXPECT_FALSE(error);
                            outcome = value;
                            queue_.stop();
                          });
    queue_.run();
    return *outcome;
  }
  // The names in a folder of the desktop.
  std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(files_.local(folder), error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::optional<std::string> installedBuild() { return ApplicationsMove::build(files_, installedPath); }
  bool installedIsIntact() {
    const auto code = signing_.createStaticCode(installedPath);
    return code && signing_.checkStaticValidity(**code, 25, nullptr).has_value();
  }
  Platform::ProcessEnvironment expectedEnvironment(const std::string& volume) {
    return RelaunchHelper::environment(400, installedPath, volume, ownRequirement);
  }

  fs::path root_ = temporaryFolder("velunor-move");
  RealFiles files_{root_.string()};
  DigestCodeSigning signing_{files_};
  ScriptedHost host_;
  Platform::MainQueue queue_;
  Platform::Simulated::World world_{queue_, {"com.velunor.app", "Velunor", 400, imageBundle}};
};

TEST_F(Move, TheLocationIsClassifiedOnceFromTheBundlesPathAndVolume) {
  const struct {
    const char* bundle;
    InstallLocation location;
  } cases[] = {
      {"/Volumes/Velunor/Velunor.app", InstallLocation::diskImage("/Volumes/Velunor")},
      {"/private/var/folders/x/AppTranslocation/1A2B/d/Velunor.app", InstallLocation::translocated()},
      {"/Volumes/Backup/Velunor.app", InstallLocation::installed()},
      {"/Users/ada/Downloads/Velunor.app", InstallLocation::installed()},
      {"/Applications/Velunor.app", InstallLocation::installed()},
  };
  for (const auto& row : cases) {
    makeBundle(row.bundle, "10");
    EXPECT_EQ(running(row.bundle)->location(), row.location) << row.bundle;
  }
  // A volume that cannot be read is no reason to move.
  files_.failVolumeFacts(true);
  EXPECT_EQ(running(imageBundle)->location(), InstallLocation::installed());
}

TEST_F(Move, AnInstalledApplicationIsNeverMoved) {
  makeBundle("/Users/ada/Downloads/Velunor.app", "10");
  auto mover = running("/Users/ada/Downloads/Velunor.app");
  EXPECT_EQ(move(*mover), MoveOutcome::failed);
  EXPECT_TRUE(listing("/Applications").empty());
  EXPECT_TRUE(host_.launches().empty());
}

TEST_F(Move, AFirstCopyIsPlacedCheckedAndHandedToTheScript) {
  const struct {
    const char* bundle;
    const char* volume;
  } cases[] = {
      {imageBundle, "/Volumes/Velunor"},
      {"/private/var/folders/x/AppTranslocation/1A2B/d/Velunor.app", ""},
  };
  for (const auto& row : cases) {
    fs::remove_all(files_.local(installedPath));
    makeBundle(row.bundle, "10");
    auto mover = running(row.bundle);
    const auto launchesBefore = host_.launches().size();
    ASSERT_EQ(move(*mover), MoveOutcome::relaunching) << row.bundle;
    EXPECT_EQ(listing("/Applications"), std::vector<std::string>{"Velunor.app"}) << row.bundle;
    EXPECT_EQ(installedBuild(), "10");
    EXPECT_TRUE(installedIsIntact());
    const auto launches = host_.launches();
    ASSERT_EQ(launches.size(), launchesBefore + 1);
    EXPECT_EQ(launches.back(), (Platform::Simulated::LaunchedProcess{"/bin/sh", RelaunchHelper::arguments(),
                                                                     expectedEnvironment(row.volume)}));
    // The running copy is left as it was.
    EXPECT_EQ(mover->location().kind,
              row.volume[0] ? InstallLocation::Kind::diskImage : InstallLocation::Kind::translocated);
    EXPECT_TRUE(files_.fileExists(row.bundle));
  }
}

TEST_F(Move, AnInstalledCopyIsReplacedOnlyWhenOlderOrQuarantinedAndNotRunning) {
  const struct {
    const char* installed;  // its build; "" for none
    const char* own;
    bool quarantined;
    bool runs;
    bool replaced;
  } cases[] = {
      {"9", "10", false, false, true}, {"10", "9", false, false, false}, {"10", "10", false, false, false},
      {"10", "10", true, false, true}, {"9", "10", true, true, false},   {"", "1", false, false, true},
      {"", "", false, false, false},
  };
  for (const auto& row : cases) {
    const auto what = std::string(row.installed) + " vs " + row.own + " q" + std::to_string(row.quarantined) + " r" +
                      std::to_string(row.runs);
    fs::remove_all(files_.local(installedPath));
    fs::remove_all(files_.local("/.Trash"));
    makeBundle(installedPath, row.installed[0] ? std::optional<std::string>(row.installed) : std::nullopt,
               ownRequirement, "installed executable");
    if (row.quarantined) {
      const std::uint8_t mark[] = {'q'};
      ASSERT_EQ(files_.setExtendedAttribute(installedPath, "com.apple.quarantine", mark, 0, 0), 0);
    }
    auto* other =
        row.runs ? &world_.addApplication({"com.velunor.app", "Velunor", std::nullopt, installedPath}) : nullptr;
    makeBundle(imageBundle, row.own[0] ? std::optional<std::string>(row.own) : std::nullopt);
    auto mover = running(imageBundle);

    ASSERT_EQ(move(*mover), MoveOutcome::relaunching) << what;
    EXPECT_EQ(read(files_.local(std::string(installedPath) + "/Contents/MacOS/Velunor")),
              row.replaced ? "velunor executable" : "installed executable")
        << what;
    EXPECT_EQ(listing("/.Trash"), row.replaced ? std::vector<std::string>{"Velunor.app"} : std::vector<std::string>{})
        << what;
    EXPECT_EQ(listing("/Applications"), std::vector<std::string>{"Velunor.app"}) << what;
    EXPECT_EQ(host_.launches().back().environment, expectedEnvironment("/Volumes/Velunor")) << what;
    if (other) world_.user().quit(*other);
    queue_.poll();
  }
}

TEST_F(Move, ABundleThatIsNotThisApplicationIsLeftUntouched) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"signed with another requirement", [&] { makeBundle(installedPath, "1", "identifier \"com.example.other\""); }},
      {"changed after signing",
       [&] {
         makeBundle(installedPath, "1");
         write(files_.local(std::string(installedPath) + "/Contents/MacOS/Velunor"), "patched");
       }},
      {"unsigned",
       [&] {
         makeBundle(installedPath, "1");
         fs::remove(files_.local(std::string(installedPath) + "/Contents/CodeSignature"));
       }},
  };
  makeBundle(imageBundle, "10");
  for (const auto& row : cases) {
    fs::remove_all(files_.local(installedPath));
    row.spoil();
    const auto before = read(files_.local(std::string(installedPath) + "/Contents/MacOS/Velunor"));
    auto mover = running(imageBundle);
    EXPECT_EQ(move(*mover), MoveOutcome::failed) << row.what;
    EXPECT_EQ(read(files_.local(std::string(installedPath) + "/Contents/MacOS/Velunor")), before) << row.what;
    EXPECT_EQ(installedBuild(), "1") << row.what;
    EXPECT_EQ(listing("/Applications"), std::vector<std::string>{"Velunor.app"}) << row.what;
    EXPECT_TRUE(listing("/.Trash").empty()) << row.what;
  }
  EXPECT_TRUE(host_.launches().empty());
}

TEST_F(Move, AnUnsignedOrDamagedRunningCopyMovesNothing) {
  makeBundle(imageBundle, "10");
  write(files_.local(std::string(imageBundle) + "/Contents/Resources/extra.txt"), "added after signing");
  auto mover = running(imageBundle);
  EXPECT_EQ(move(*mover), MoveOutcome::failed);
  EXPECT_TRUE(listing("/Applications").empty());
  EXPECT_TRUE(host_.launches().empty());
}

TEST_F(Move, AFailedPlacementLeavesNoStagingCopyAndPutsTheOldCopyBack) {
  makeBundle(imageBundle, "10");
  struct Case {
    const char* what;
    bool installed;
    std::function<void()> fail;
  };
  const Case cases[] = {
      {"a copy failing half-way", false, [&] { files_.failCopyAfter(3); }},
      {"a replacement failing half-way", true, [&] { files_.failCopyAfter(5); }},
      {"a first copy whose final move fails", false, [&] { files_.failNextMoveTo(installedPath); }},
      {"a replacement whose final move fails", true, [&] { files_.failNextMoveTo(installedPath); }},
  };
  for (const auto& row : cases) {
    fs::remove_all(files_.local(installedPath));
    fs::remove_all(files_.local("/.Trash"));
    if (row.installed) makeBundle(installedPath, "9", ownRequirement, "installed executable");
    row.fail();
    auto mover = running(imageBundle);
    EXPECT_EQ(move(*mover), MoveOutcome::failed) << row.what;
    EXPECT_EQ(listing("/Applications"),
              row.installed ? std::vector<std::string>{"Velunor.app"} : std::vector<std::string>{})
        << row.what;
    if (row.installed) {
      EXPECT_EQ(installedBuild(), "9") << row.what;
      EXPECT_TRUE(installedIsIntact()) << row.what;
    }
    EXPECT_TRUE(listing("/.Trash").empty()) << row.what;
  }
  EXPECT_TRUE(host_.launches().empty());
}

TEST_F(Move, TheInstalledCopyLosesTheQuarantineOfEveryFile) {
  makeBundle(imageBundle, "10");
  const std::uint8_t mark[] = {'q'};
  std::vector<std::string> paths{imageBundle};
  const auto below = files_.enumerate(imageBundle);
  ASSERT_TRUE(below);
  paths.insert(paths.end(), below->begin(), below->end());
  for (const auto& path : paths) ASSERT_EQ(files_.setExtendedAttribute(path, "com.apple.quarantine", mark, 0, 0), 0);
  auto mover = running(imageBundle);
  ASSERT_EQ(move(*mover), MoveOutcome::relaunching);

  std::vector<std::string> installed{installedPath};
  const auto installedBelow = files_.enumerate(installedPath);
  ASSERT_TRUE(installedBelow);
  installed.insert(installed.end(), installedBelow->begin(), installedBelow->end());
  EXPECT_EQ(installed.size(), paths.size());
  for (const auto& path : installed)
    EXPECT_FALSE(files_.extendedAttribute(path, "com.apple.quarantine", Platform::ExtendedAttributeOption::noFollow))
        << path;
  // The running copy keeps its own marks.
  EXPECT_TRUE(files_.extendedAttribute(imageBundle, "com.apple.quarantine", 0));
}

TEST_F(Move, AScriptThatCannotStartIsAFailure) {
  makeBundle(imageBundle, "10");
  host_.refuseLaunches(EAGAIN);
  auto mover = running(imageBundle);
  EXPECT_EQ(move(*mover), MoveOutcome::failed);
}

}  // namespace VelunorAgent::testing::applications_move_test
