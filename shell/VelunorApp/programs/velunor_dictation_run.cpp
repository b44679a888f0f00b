// velunor-dictation-run [--wayland] [--paste [--shown] | --gtk3 | --qt | --xterm | --konsole] [--late | --unplug]
// [--here] [--installed]:
// one dictation that is real from end to end, inside a desktop session of
// its own (an X server, the buses, the sound server and the keyring; with
// --wayland KDE's compositor kwin_wayland instead of the X server; with
// --here the person's own X server instead of one of its own): the
// embedded service, velunor on the real Linux backends, its setup walked
// by a scripted person, the talk key held while the session's microphone
// says a sentence, and the text written into another application. Prints
// what was said, what the service heard, what was written and by which
// road, what the field reads back, the time from the key's release to the
// write and the sentence's word error rate; exits 0 only when the field holds the written text and the person's
// clipboard, set before, is back byte for byte. With --installed it runs
// the installed package's programs as a person's desktop starts them.
// With --late the service is held back from the key's release until
// velunor says the words are still coming, as a busy computer holds it.
// With --unplug the microphone is pulled out while the key is held, once
// velunor's bar shows what it heard: the run then passes when nothing was
// written and velunor keeps what it heard under "What you said".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string_view>
#include <utility>
#include <unistd.h>

#include "VelunorApp/LinuxRun/dictation_run.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: velunor-dictation-run [--wayland] [--paste [--shown] | --gtk3 | --qt | --xterm | --konsole]\n"
    "       [--late | --unplug] [--here] [--installed] [--help]\n"
    "Runs one real dictation inside a desktop session of its own: velunor-service, velunor on\n"
    "the Linux backends, its setup walked by a scripted person, right Alt held while the\n"
    "session's microphone says a sentence, the text written into velunor-test-editor.\n"
    "  --wayland  on a Wayland session of its own (kwin_wayland --virtual, with KDE's desktop\n"
    "           portal) instead of an X server; the talk key is F8, kwin's synthetic input\n"
    "           presses it\n"
    "  --paste  into a field that takes only a paste, rather than the editor's text view; with\n"
    "           --shown, one that shows its text, a sentence in it already\n"
    "  --gtk3   over a selected line in a GTK 3 program's text view (yad), which it replaces\n"
    "  --qt     over a selected line in a Qt 5 program's text (FeatherPad), which it replaces\n"
    "  --xterm  into xterm, which takes it as a paste of the primary selection, given back with\n"
    "           the clipboard\n"
    "  --konsole into KDE's Konsole, which takes it as a paste of the clipboard by its own keystroke\n"
    "  --late   velunor-service held back (stopped) from the key's release until velunor's bar\n"
    "           says the words are still coming, then let go on, as a busy computer holds it\n"
    "  --unplug the microphone pulled out with the key still held, once velunor's bar shows words\n"
    "           it heard: passes when nothing is written and velunor keeps what it heard under\n"
    "           \"What you said\" with its copy\n"
    "  --here   on your own X11 desktop ($DISPLAY): its windows show there and right Alt is\n"
    "           pressed on your keyboard's server; the buses, the microphone, the keyring and\n"
    "           velunor's settings are still the run's own, your clipboard is only read\n"
    "  --installed  the installed package's velunor and velunor-service, started as its menu\n"
    "           entry and its systemd user unit start them, in your own home with the installed\n"
    "           configuration, rather than this build's with a configuration of the run's own\n"
    "Exits 0 only when the editor holds the written text and the clipboard set before is back.\n"
    "With VELUNOR_RUN_TRACE set it shows each page of the setup window as it reads it.\n";

// What the command line asks of the run.
struct RunOptions {
  bool paste = false;
  bool here = false;
  bool gtk3 = false;
  bool qt = false;
  bool xterm = false;
  bool konsole = false;
  bool shown = false;
  bool installed = false;
  bool wayland = false;
  bool late = false;
  bool unplug = false;
};

// The options the arguments name, or the status the program ends with:
// 0 once the usage is printed for --help, 2 for an argument it does not
// know.
std::expected<RunOptions, int> readArguments(int argc, char** argv) {
  static constexpr std::pair<std::string_view, bool RunOptions::*> kFlags[] = {
      {"--paste", &RunOptions::paste},         {"--gtk3", &RunOptions::gtk3},      {"--qt", &RunOptions::qt},
      {"--shown", &RunOptions::shown},         {"--xterm", &RunOptions::xterm},    {"--konsole", &RunOptions::konsole},
      {"--late", &RunOptions::late},           {"--unplug", &RunOptions::unplug},  {"--here", &RunOptions::here},
      {"--installed", &RunOptions::installed}, {"--wayland", &RunOptions::wayland}};
  RunOptions options;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help") {
      std::cout << kUsage;
      return std::unexpected(0);
    }
    const auto flag = std::ranges::find(kFlags, argument, &std::pair<std::string_view, bool RunOptions::*>::first);
    if (flag == std::end(kFlags)) {
      std::cerr << "velunor-dictation-run: unknown argument " << argument << "\n" << kUsage;
      return std::unexpected(2);
    }
    options.*(flag->second) = true;
  }
  return options;
}

// Whether the options go together (and --here has a display to run on);
// when they do not, the line that says why is printed.
bool optionsAgree(const RunOptions& o, const char* ownDisplay) {
  // A paste borrows the clipboard and velunor gives it back as its own
  // copy, which X11 keeps only while velunor runs: on the person's desktop
  // what they had copied would end with the run.
  if (o.here && (o.paste || o.xterm || o.konsole)) {
    std::cerr << "velunor-dictation-run: "
              << (o.paste   ? "--paste"
                  : o.xterm ? "--xterm"
                            : "--konsole")
              << " runs only in a session of its own: on your desktop the\n"
                 "paste would leave your clipboard with velunor, which ends with the run\n";
    return false;
  }
  if (int{o.paste} + int{o.gtk3} + int{o.qt} + int{o.xterm} + int{o.konsole} > 1) {
    std::cerr << "velunor-dictation-run: one field at a time: --paste, --gtk3, --qt, --xterm or --konsole\n" << kUsage;
    return false;
  }
  if (o.unplug && (o.late || o.paste || o.gtk3 || o.qt || o.xterm || o.konsole || o.installed)) {
    std::cerr << "velunor-dictation-run: --unplug pulls the microphone out in the editor's text view of the run's "
                 "own build, alone\n"
              << kUsage;
    return false;
  }
  if (o.shown && !o.paste) {
    std::cerr << "velunor-dictation-run: --shown is a kind of --paste\n" << kUsage;
    return false;
  }
  if ((o.qt || o.xterm) && o.wayland) {
    std::cerr << "velunor-dictation-run: " << (o.qt ? "--qt runs its Qt program" : "--xterm runs xterm")
              << " on an X server, and --wayland starts none\n";
    return false;
  }
  if (o.here && o.wayland) {
    std::cerr << "velunor-dictation-run: --here runs on your own X11 desktop; --wayland starts a session of its own\n";
    return false;
  }
  if (o.here && (ownDisplay == nullptr || *ownDisplay == '\0')) {
    std::cerr << "velunor-dictation-run: --here needs an X11 desktop, and DISPLAY is not set\n";
    return false;
  }
  return true;
}

// The desktop session the run takes place in, started and said; nothing,
// said why, when it did not start.
std::unique_ptr<VelunorPlatform::Linux::testing::DesktopSession> startSession(const RunOptions& options,
                                                                              const char* ownDisplay) {
  using VelunorPlatform::Linux::testing::DesktopSession;
  std::cout << "Velunor: one dictation on a real " << (options.wayland ? "Wayland" : "X11")
            << " desktop session, from spoken audio to the written text" << std::endl;
  auto session = options.here      ? DesktopSession::startOn(ownDisplay)
                 : options.wayland ? DesktopSession::startWayland(DesktopSession::Compositor::kwin)
                                   : DesktopSession::start();
  if (!session) {
    std::cout << "the desktop session did not start: " << session.error() << std::endl;
    return nullptr;
  }
  if (options.here)
    std::cout << "  session     your X display " << (*session)->display()
              << "; the session and accessibility buses, PulseAudio and the keyring of its own" << std::endl;
  else if (options.wayland)
    std::cout << "  session     kwin_wayland --virtual on " << (*session)->waylandDisplay()
              << " with KDE's desktop portal, no X server; the session and accessibility buses, PulseAudio, "
                 "the keyring"
              << std::endl;
  else
    std::cout << "  session     Xvfb " << (*session)->display()
              << ", the session and accessibility buses, PulseAudio, the keyring" << std::endl;
  return std::move(*session);
}

// The run set up in the session as the options ask.
VelunorApp::LinuxRun::RunSetup runSetup(const RunOptions& o,
                                        const VelunorPlatform::Linux::testing::DesktopSession& session,
                                        const std::filesystem::path& folder) {
  using VelunorApp::LinuxRun::RunField;
  auto setup = VelunorApp::LinuxRun::builtRun(session, folder,
                                              {o.gtk3      ? RunField::gtk3Selection
                                               : o.qt      ? RunField::qtSelection
                                               : o.xterm   ? RunField::xterm
                                               : o.konsole ? RunField::konsole
                                               : o.paste   ? (o.shown ? RunField::shownPaste : RunField::pasteOnly)
                                                           : RunField::textView});
  setup.personsDisplay = o.here;
  setup.lateService = o.late;
  setup.microphonePulled = o.unplug;
  if (o.installed)
    setup.installed = VelunorApp::LinuxRun::RunSetup::Installed{"/usr/share/applications/org.velunor.Velunor.desktop",
                                                                "/usr/lib/systemd/user/velunor-service.service"};
  return setup;
}

// One dictation's lines of the report; whether it was verified with the
// clipboard back.
bool reportDictation(const VelunorApp::LinuxRun::DictationReport& dictation, const RunOptions& options) {
  std::ostringstream rate;
  rate << std::fixed << std::setprecision(2) << dictation.wordErrorRate;
  std::cout << "  heard       \"" << dictation.heard << "\""
            << (dictation.heard.empty() ? " (velunor showed nothing)" : "") << std::endl;
  if (options.unplug) {
    std::cout << "  written     nothing; velunor said \"" << dictation.notice << "\"" << std::endl;
    std::cout << "  read back   \"" << dictation.readBack << "\"" << std::endl;
    std::cout << "  clipboard   " << (dictation.clipboardBack ? "back as it was, byte for byte" : "NOT as it was")
              << std::endl;
    return dictation.verified && dictation.clipboardBack;
  }
  std::cout << "  written     \"" << dictation.written << "\" by " << dictation.road << std::endl;
  if (!dictation.replaced.empty())
    std::cout << "  replaced    \"" << dictation.replaced << "\", the line selected" << std::endl;
  std::cout << "  read back   \"" << dictation.readBack << "\"" << std::endl;
  std::cout << "  release to write  " << std::chrono::round<std::chrono::milliseconds>(dictation.releaseToWrite).count()
            << " ms" << std::endl;
  std::cout << "  word error rate   " << rate.str() << std::endl;
  std::cout << "  clipboard   "
            << (dictation.clipboardBack ? (options.here ? "as it was, byte for byte" : "back as it was, byte for byte")
                                        : "NOT as it was")
            << std::endl;
  return dictation.verified && dictation.clipboardBack;
}

// The run's report: what was said, each dictation, how velunor ended and
// the verdict; whether the run passed.
bool reportRun(const VelunorApp::LinuxRun::RunReport& report, const RunOptions& options) {
  bool ok = report.endedCleanly;
  std::cout << "  said        \"" << report.said << "\"" << std::endl;
  for (const auto& dictation : report.dictations) {
    const bool verified = reportDictation(dictation, options);
    ok = ok && verified;
  }
  std::cout << "  velunor     " << (report.endedCleanly ? "asked to stop, ended cleanly" : "did NOT end cleanly")
            << std::endl;
  if (options.unplug)
    std::cout << (ok ? "nothing was written, and what velunor heard is kept with its copy"
                     : "what velunor heard was not kept")
              << std::endl;
  else
    std::cout << (ok ? "the dictation was written and verified" : "the dictation was not verified") << std::endl;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = readArguments(argc, argv);
  if (!options) return options.error();
  const char* ownDisplay = std::getenv("DISPLAY");
  if (!optionsAgree(*options, ownDisplay)) return 2;
  const auto session = startSession(*options, ownDisplay);
  if (!session) return 1;
  const auto folder = std::filesystem::temp_directory_path() / ("velunor-dictation-run-" + std::to_string(::getpid()));
  const auto setup = runSetup(*options, *session, folder);
  auto report = VelunorApp::LinuxRun::runDictation(
      setup, [](const std::string& line) { std::cout << "  " << line << std::endl; });
  std::error_code ignored;
  if (!report) {
    std::cout << "the dictation failed: " << report.error() << std::endl;
    std::cout << "  (its logs are in " << folder.string() << ")" << std::endl;
    return 1;
  }
  const bool ok = reportRun(*report, *options);
  if (ok) {
    std::filesystem::remove_all(folder, ignored);
  } else {
    std::cout << "  (its logs are in " << folder.string() << ")" << std::endl;
  }
  return ok ? 0 : 1;
}
