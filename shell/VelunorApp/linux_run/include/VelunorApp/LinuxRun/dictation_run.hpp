#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelunorPlatform::Linux::testing {
class DesktopSession;
}  // namespace VelunorPlatform::Linux::testing

namespace VelunorApp::LinuxRun {

// The editor's fields a run dictates into.
enum class RunField : std::uint8_t {
  // Its text view.
  textView,
  // A field that shows no text and takes only a paste.
  pasteOnly,
  // The text view of a GTK 3 program of the distribution (yad) holding
  // three lines, the middle one selected by the keyboard: the dictation
  // replaces the selection.
  gtk3Selection,
  // The same in a Qt 5 program of the distribution (FeatherPad, whose
  // window has a menu bar), on the X server.
  qtSelection,
  // A field of the editor that shows its text but takes text only by paste
  // (as a browser's may), holding a sentence with the caret after it: the
  // dictation goes on from there.
  shownPaste,
  // xterm, a terminal of the distribution on no accessibility bus that
  // pastes the primary selection, with a program in it that keeps what it
  // is given as typed input; on the X server.
  xterm,
  // KDE's terminal, Konsole, with the same program in it: on Wayland it
  // takes a paste only by its own keystroke, which the compositor passes on.
  konsole,
};

// What a person calls the field, for the run's lines.
std::string_view fieldName(RunField field);

// Dictation as a person makes it on a desktop session: the embedded
// service started with a fresh data folder, velunor started on the real
// backends with a configuration naming that service, its setup window
// walked by keys and clicks (the e-mail code the service shows, this
// computer added to the account, right Alt as the hold key), then for each
// field in turn the editor opened with that field focused and right Alt held
// while the session's microphone plays the spoken sentence.
struct RunSetup {
  const VelunorPlatform::Linux::testing::DesktopSession& session;
  std::filesystem::path velunor;
  std::filesystem::path service;
  // The spoken sentence and what it says.
  std::filesystem::path speech;
  std::string said;
  std::vector<RunField> fields;
  // Emptied first; the run's folders and logs.
  std::filesystem::path folder;
  // The session shows on the person's own X server: the clipboard is
  // theirs, left as it is and checked to be unchanged after each
  // dictation, rather than one the run sets.
  bool personsDisplay = false;
  // Between one dictation and the next, velunor is ended as the desktop
  // ends it and started again with the same folders and keyring: the next
  // dictation is then one of a process that found its sign-in and its
  // device key again (the service takes only requests that the enrolled
  // key signed), and that asked for no sign-in.
  bool restartBetweenDictations = false;
  // Before the first dictation (into the test editor) the person holds the
  // key in the editor's password field, and waits for velunor's bar to
  // refuse it; the first dictation's report then tells whether that notice
  // was gone once its text was in.
  bool refusedFirst = false;
  // From the key's release the service is held back (stopped, as a busy
  // computer holds it) until velunor's bar says the words are still
  // coming, past its usual wait for them; it then goes on and answers.
  bool lateService = false;
  // Once velunor's bar shows words it heard of the sentence, the
  // microphone is pulled out (its source leaves the sound server) while the
  // key is still held, then put back after the dictation: nothing is
  // written, and what velunor heard is kept under "What you said".
  bool microphonePulled = false;
  // Given to velunor-service after its address and data folder (its
  // recogniser, for instance); none: it recognises as it does by default.
  std::vector<std::string> serviceArguments = {};
  // Velunor as its package installed it for the user running the run: the
  // service started by the command line of its systemd user unit, velunor
  // by the Exec line of its applications menu entry, both in that user's
  // own home with the installed configuration (the run writes none, and
  // `velunor`, `service` and `serviceArguments` are not used).
  struct Installed {
    std::filesystem::path menuEntry;
    std::filesystem::path userUnit;
  };
  std::optional<Installed> installed = std::nullopt;
};

// One dictation of the run.
struct DictationReport {
  RunField field = RunField::textView;
  // What the service heard (its final transcript), as velunor shows it
  // under "What you said" in its status item's menu; empty when the menu
  // never showed it.
  std::string heard;
  // The text written: the field's whole text, or over a selection what
  // took the selection's place.
  std::string written;
  // "the accessibility write" or "the paste".
  std::string road;
  // The field's whole text once written.
  std::string readBack;
  // Over a selection: what was selected, gone from the text read back.
  std::string replaced;
  std::chrono::microseconds releaseToWrite{};
  double wordErrorRate = 1;
  // The written text is what the field holds: its whole text, or over a
  // selection the text around the selection as it was with the written
  // text between. With the microphone pulled out: the field holds nothing,
  // and what was heard is the sentence's words, with its copy offered.
  bool verified = false;
  // What velunor's bar said of a dictation that ended without its text
  // (`microphonePulled`).
  std::string notice;
  // The user's clipboard, set before the dictation, byte for byte as it
  // was; on X11 their primary selection (the text they selected last) too.
  bool clipboardBack = false;
  // After a refused hold (`refusedFirst`): the notice velunor's bar showed
  // for it, and whether it was gone once this dictation's text was in.
  std::string earlierNotice;
  bool earlierNoticeGone = false;
};

struct RunReport {
  std::string said;
  std::vector<DictationReport> dictations;
  // velunor, asked to stop after the dictations (and at each restart),
  // ended with status 0.
  bool endedCleanly = false;
  // Restarts made between the dictations.
  int restarts = 0;
};

// How long the person of a run holds the key after the microphone's
// sentence was heard, as a person lets go a moment after the last word.
inline constexpr std::chrono::milliseconds kHeldAfterSpeech{300};

// The cache folder of the person running this process ($XDG_CACHE_HOME,
// else ~/.cache), as the process had it when it started: a desktop session
// started since points the process's HOME and XDG_CACHE_HOME at its own
// fresh folders. A run's velunor-service finds its speech model there.
std::optional<std::filesystem::path> personsCache();

// The run of this build: its own velunor and velunor-service, and the
// sentence its speech voice spoke.
RunSetup builtRun(const VelunorPlatform::Linux::testing::DesktopSession& session, std::filesystem::path folder,
                  std::vector<RunField> fields);

// Each step is told to `progress` as a short line as it happens.
std::expected<RunReport, std::string> runDictation(const RunSetup& setup,
                                                   const std::function<void(const std::string&)>& progress);

// Word errors over the words said, case and punctuation aside.
double wordErrorRate(std::string_view said, std::string_view heard);

}  // namespace VelunorApp::LinuxRun
