// velunor-desktop-session [--wayland=kwin|mutter|sway] COMMAND [ARGUMENTS...]:
// runs the command inside a desktop session of its own (the tests' session:
// an X server, or the headless Wayland compositor named, the session and
// accessibility buses, the sound server and the keyring), ends the session
// when the command ends or when this program is interrupted, and exits with
// the command's status.
#include <csignal>
#include <optional>
#include <string_view>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>

#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"

namespace testing = VelunorPlatform::Linux::testing;

int main(int argc, char** argv) {
  constexpr const char* usage = "usage: velunor-desktop-session [--wayland=kwin|mutter|sway] COMMAND [ARGUMENTS...]\n";
  int first = 1;
  std::optional<testing::DesktopSession::Compositor> compositor;
  if (argc > 1 && std::string_view(argv[1]).starts_with("--wayland=")) {
    compositor = testing::DesktopSession::compositorNamed(std::string_view(argv[1]).substr(10));
    if (!compositor) {
      std::fputs(usage, stderr);
      return 2;
    }
    first = 2;
  }
  if (argc <= first) {
    std::fputs(usage, stderr);
    return 2;
  }
  // Interruptions are taken as events, so that the session is always ended.
  sigset_t interruptions;
  sigemptyset(&interruptions);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interruptions, signal);
  sigprocmask(SIG_BLOCK, &interruptions, nullptr);
  const int signals = signalfd(-1, &interruptions, SFD_CLOEXEC);

  auto session = compositor ? testing::DesktopSession::startWayland(*compositor) : testing::DesktopSession::start();
  if (!session) {
    std::fprintf(stderr, "desktop-session: %s\n", session.error().c_str());
    return 1;
  }
  auto command = testing::ChildProcess::start(
      {argv[first], std::vector<std::string>(argv + first, argv + argc), (*session)->childEnvironment(), {}, {}});
  if (!command) {
    std::fprintf(stderr, "desktop-session: %s\n", command.error().c_str());
    return 127;
  }
  pollfd waits[2] = {{command->exitDescriptor(), POLLIN, 0}, {signals, POLLIN, 0}};
  while (::poll(waits, 2, -1) < 0) {
  }
  const int status = command->stop(testing::deadlineIn(testing::daemonStartLimit));
  (*session)->stop();
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
