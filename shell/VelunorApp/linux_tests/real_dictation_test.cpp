// One dictation as a person makes it, with nothing of the road simulated:
// the embedded service, velunor on the desktop's own backends, its setup
// walked by keys and clicks, a spoken sentence on the microphone while the
// hold key is down, and the text in another application's field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "VelunorApp/LinuxRun/dictation_run.hpp"
#include "desktop.hpp"
#include "test_tray.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

// The session has a tray and a notification server, as a person's desktop
// has: velunor's item is in the tray throughout, and the service's sign-in
// code is read from its notice. A hold in the editor's password field is
// refused first, and the bar's notice of it is gone once the next
// dictation is in. Velunor is restarted between the
// dictations: each after the first is made by a new process that found
// its sign-in and its device key in the keyring again (the service takes a
// dictation's requests only with the enrolled key's signatures) and asked
// for no sign-in. The last dictates over a selected line of a GTK 3
// program's text, which the dictation replaces.
TEST(RealDictation, ASpokenSentenceIsWrittenIntoATextViewAPasteOnlyFieldAndOverAGtk3SelectionWithATrayInTheSession) {
  const auto folder = std::filesystem::temp_directory_path() / ("velunor-real-dictation-" + std::to_string(::getpid()));
  using VelunorApp::LinuxRun::RunField;
  TestTray tray;
  ASSERT_TRUE(tray.start());
  auto setup = VelunorApp::LinuxRun::builtRun(desktop(), folder,
                                              {RunField::textView, RunField::pasteOnly, RunField::gtk3Selection});
  setup.restartBetweenDictations = true;
  // A refusal first, in the editor's password field: its notice must not
  // outstay the dictation that follows it.
  setup.refusedFirst = true;
  // PocketSphinx, whose model comes with the system: the test fetches no
  // speech model, and what velunor shows it heard (lower-case words) is
  // told apart from the text written.
  setup.serviceArguments = {"--recogniser", "pocketsphinx"};
  std::string told;
  const auto report = VelunorApp::LinuxRun::runDictation(setup, [&](const std::string& line) { told += line + "\n"; });
  ASSERT_TRUE(report) << report.error() << "\n" << told << "(velunor's log: " << (folder / "velunor.log") << ")";
  ASSERT_EQ(report->dictations.size(), 3U) << told;
  EXPECT_EQ(report->restarts, 2) << told;
  for (const auto& dictation : report->dictations) {
    const auto field = VelunorApp::LinuxRun::fieldName(dictation.field);
    told += std::string(field) + ": heard \"" + dictation.heard + "\", wrote \"" + dictation.written + "\" by " +
            dictation.road + " " + std::to_string(dictation.releaseToWrite.count() / 1000) +
            " ms after the release, read back \"" + dictation.readBack + "\"\n";
    if (dictation.replaced.empty()) {
      EXPECT_EQ(dictation.readBack, dictation.written) << field;
    } else {
      // The selected line is gone, and the lines around it are as they were.
      EXPECT_EQ(dictation.readBack.find(dictation.replaced), std::string::npos) << field << ": " << dictation.readBack;
    }
    EXPECT_TRUE(dictation.verified) << field << ": " << dictation.readBack;
    EXPECT_TRUE(dictation.clipboardBack) << field << "\n" << told;
    // The recogniser's own accuracy is measured elsewhere; here a sentence
    // heard mostly right shows the sound took the whole road.
    EXPECT_LE(dictation.wordErrorRate, 2.0 / 7) << field << " written: " << dictation.written;
    // What velunor shows it heard is the service's final transcript, not
    // the planned text written.
    EXPECT_LE(VelunorApp::LinuxRun::wordErrorRate(report->said, dictation.heard), 2.0 / 7)
        << field << " heard: " << dictation.heard;
    EXPECT_NE(dictation.heard, dictation.written) << field;
  }
  // The text view takes the direct write (the person prefers it to a paste
  // in text fields); a field without text of its own takes only the paste;
  // the other program's text view takes the direct write over the
  // selection.
  EXPECT_EQ(report->dictations[0].earlierNotice, "Velunor couldn't access this password field");
  EXPECT_TRUE(report->dictations[0].earlierNoticeGone) << told;
  EXPECT_EQ(report->dictations[0].road, "the accessibility write");
  EXPECT_EQ(report->dictations[1].road, "the paste");
  EXPECT_EQ(report->dictations[2].road, "the accessibility write");
  // Each of the three processes put its item in the session's tray.
  EXPECT_EQ(tray.registered.size(), 3U) << told;
  told += "tray: " + std::to_string(tray.registered.size()) + " items registered, one by each velunor process\n";
  EXPECT_TRUE(report->endedCleanly) << told << "(velunor's log: " << (folder / "velunor.log") << ")";
  std::cout << told;
  std::error_code ignored;
  if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
