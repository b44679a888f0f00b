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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string_view>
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

}  // namespace

int main(int argc, char** argv) {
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
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--paste") {
      paste = true;
      continue;
    }
    if (argument == "--gtk3") {
      gtk3 = true;
      continue;
    }
    if (argument == "--qt") {
      qt = true;
      continue;
    }
    if (argument == "--shown") {
      shown = true;
      continue;
    }
    if (argument == "--xterm") {
      xterm = true;
      continue;
    }
    if (argument == "--konsole") {
      konsole = true;
      continue;
    }
    if (argument == "--late") {
      late = true;
      continue;
    }
    if (argument == "--unplug") {
      unplug = true;
      continue;
    }
    if (argument == "--here") {
      here = true;
      continue;
    }
    if (argument == "--installed") {
      installed = true;
      continue;
    }
    if (argument == "--wayland") {
      wayland = true;
      continue;
    }
    std::cerr << "velunor-dictation-run: unknown argument " << argument << "\n" << kUsage;
    return 2;
  }
  // A paste borrows the clipboard and velunor gives it back as its own
  // copy, which X11 keeps only while velunor runs: on the person's desktop
  // what they had copied would end with the run.
  if (here && (paste || xterm || konsole)) {
    std::cerr << "velunor-dictation-run: "
              << (paste   ? "--paste"
                  : xterm ? "--xterm"
                          : "--konsole")
              << " runs only in a session of its own: on your desktop the\n"
                 "paste would leave your clipboard with velunor, which ends with the run\n";
    return 2;
  }
  if (int{paste} + int{gtk3} + int{qt} + int{xterm} + int{konsole} > 1) {
    std::cerr << "velunor-dictation-run: one field at a time: --paste, --gtk3, --qt, --xterm or --konsole\n" << kUsage;
    return 2;
  }
  if (unplug && (late || paste || gtk3 || qt || xterm || konsole || installed)) {
    std::cerr << "velunor-dictation-run: --unplug pulls the microphone out in the editor's text view of the run's "
                 "own build, alone\n"
              << kUsage;
    return 2;
  }
  if (shown && !paste) {
    std::cerr << "velunor-dictation-run: --shown is a kind of --paste\n" << kUsage;
    return 2;
  }
  if ((qt || xterm) && wayland) {
    std::cerr << "velunor-dictation-run: " << (qt ? "--qt runs its Qt program" : "--xterm runs xterm")
              << " on an X server, and --wayland starts none\n";
    return 2;
  }
  if (here && wayland) {
    std::cerr << "velunor-dictation-run: --here runs on your own X11 desktop; --wayland starts a session of its own\n";
    return 2;
  }
  const char* ownDisplay = std::getenv("DISPLAY");
  if (here && (ownDisplay == nullptr || *ownDisplay == '\0')) {
    std::cerr << "velunor-dictation-run: --here needs an X11 desktop, and DISPLAY is not set\n";
    return 2;
  }
  using VelunorPlatform::Linux::testing::DesktopSession;
  std::cout << "Velunor: one dictation on a real " << (wayland ? "Wayland" : "X11")
            << " desktop session, from spoken audio to the written text" << std::endl;
  auto session = here      ? DesktopSession::startOn(ownDisplay)
                 : wayland ? DesktopSession::startWayland(DesktopSession::Compositor::kwin)
                           : DesktopSession::start();
  if (!session) {
    std::cout << "the desktop session did not start: " << session.error() << std::endl;
    return 1;
  }
  if (here)
    std::cout << "  session     your X display " << (*session)->display()
              << "; the session and accessibility buses, PulseAudio and the keyring of its own" << std::endl;
  else if (wayland)
    std::cout << "  session     kwin_wayland --virtual on " << (*session)->waylandDisplay()
              << " with KDE's desktop portal, no X server; the session and accessibility buses, PulseAudio, "
                 "the keyring"
              << std::endl;
  else
    std::cout << "  session     Xvfb " << (*session)->display()
              << ", the session and accessibility buses, PulseAudio, the keyring" << std::endl;
  const auto folder = std::filesystem::temp_directory_path() / ("velunor-dictation-run-" + std::to_string(::getpid()));
  using VelunorApp::LinuxRun::RunField;
  auto setup = VelunorApp::LinuxRun::builtRun(**session, folder,
                                              {gtk3      ? RunField::gtk3Selection
                                               : qt      ? RunField::qtSelection
                                               : xterm   ? RunField::xterm
                                               : konsole ? RunField::konsole
                                               : paste   ? (shown ? RunField::shownPaste : RunField::pasteOnly)
                                                         : RunField::textView});
  setup.personsDisplay = here;
  setup.lateService = late;
  setup.microphonePulled = unplug;
  if (installed)
    setup.installed = VelunorApp::LinuxRun::RunSetup::Installed{"/usr/share/applications/org.velunor.Velunor.desktop",
                                                                "/usr/lib/systemd/user/velunor-service.service"};
  auto report = VelunorApp::LinuxRun::runDictation(
      setup, [](const std::string& line) { std::cout << "  " << line << std::endl; });
  std::error_code ignored;
  if (!report) {
    std::cout << "the dictation failed: " << report.error() << std::endl;
    std::cout << "  (its logs are in " << folder.string() << ")" << std::endl;
    return 1;
  }
  bool ok = report->endedCleanly;
  std::cout << "  said        \"" << report->said << "\"" << std::endl;
  for (const auto& dictation : report->dictations) {
    std::ostringstream rate;
    rate << std::fixed << std::setprecision(2) << dictation.wordErrorRate;
    std::cout << "  heard       \"" << dictation.heard << "\""
              << (dictation.heard.empty() ? " (velunor showed nothing)" : "") << std::endl;
    if (unplug) {
      std::cout << "  written     nothing; velunor said \"" << dictation.notice << "\"" << std::endl;
      std::cout << "  read back   \"" << dictation.readBack << "\"" << std::endl;
      std::cout << "  clipboard   " << (dictation.clipboardBack ? "back as it was, byte for byte" : "NOT as it was")
                << std::endl;
      ok = ok && dictation.verified && dictation.clipboardBack;
      continue;
    }
    std::cout << "  written     \"" << dictation.written << "\" by " << dictation.road << std::endl;
    if (!dictation.replaced.empty())
      std::cout << "  replaced    \"" << dictation.replaced << "\", the line selected" << std::endl;
    std::cout << "  read back   \"" << dictation.readBack << "\"" << std::endl;
    std::cout << "  release to write  "
              << std::chrono::round<std::chrono::milliseconds>(dictation.releaseToWrite).count() << " ms" << std::endl;
    std::cout << "  word error rate   " << rate.str() << std::endl;
    std::cout << "  clipboard   "
              << (dictation.clipboardBack ? (here ? "as it was, byte for byte" : "back as it was, byte for byte")
                                          : "NOT as it was")
              << std::endl;
    ok = ok && dictation.verified && dictation.clipboardBack;
  }
  std::cout << "  velunor     " << (report->endedCleanly ? "asked to stop, ended cleanly" : "did NOT end cleanly")
            << std::endl;
  if (unplug)
    std::cout << (ok ? "nothing was written, and what velunor heard is kept with its copy"
                     : "what velunor heard was not kept")
              << std::endl;
  else
    std::cout << (ok ? "the dictation was written and verified" : "the dictation was not verified") << std::endl;
  if (ok) {
    std::filesystem::remove_all(folder, ignored);
  } else {
    std::cout << "  (its logs are in " << folder.string() << ")" << std::endl;
  }
  return ok ? 0 : 1;
}
