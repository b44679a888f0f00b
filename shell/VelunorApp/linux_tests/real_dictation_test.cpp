// One dictation as a person makes it, with nothing of the road simulated:
// the embedded service, velunor on the desktop's own backends, its setup
// walked by keys and clicks, a spoken sentence on the microphone while the
// hold key is down, and the text in another application's field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "VelunorApp/LinuxRun/dictation_run.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

TEST(RealDictation, ASpokenSentenceIsWrittenIntoTheEditorAndTheClipboardIsThePersonsAgain) {
  const auto folder = std::filesystem::temp_directory_path() / ("velunor-real-dictation-" + std::to_string(::getpid()));
  const auto setup = VelunorApp::LinuxRun::builtRun(desktop(), folder, false);
  std::string told;
  const auto report = VelunorApp::LinuxRun::runDictation(setup, [&](const std::string& line) { told += line + "\n"; });
  ASSERT_TRUE(report) << report.error() << "\n" << told << "(velunor's log: " << (folder / "velunor.log") << ")";
  EXPECT_EQ(report->readBack, report->written);
  EXPECT_TRUE(report->verified);
  EXPECT_TRUE(report->clipboardBack) << told;
  EXPECT_TRUE(report->endedCleanly) << told << "(velunor's log: " << (folder / "velunor.log") << ")";
  // The recogniser's own accuracy is measured elsewhere; here a sentence
  // heard mostly right shows the sound took the whole road.
  EXPECT_LE(report->wordErrorRate, 2.0 / 7) << "written: " << report->written;
  std::error_code ignored;
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
