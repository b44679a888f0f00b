// velunor-desktop-session COMMAND [ARGUMENTS...]: runs the command inside a
// desktop session of its own (the tests' session: an X server, the session
// and accessibility buses, the sound server and the keyring), ends the
// session when the command ends or when this program is interrupted, and
// exits with the command's status.
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>

#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"

namespace testing = VelunorPlatform::Linux::testing;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: velunor-desktop-session COMMAND [ARGUMENTS...]\n", stderr);
    return 2;
  }
  // Interruptions are taken as events, so that the session is always ended.
  sigset_t interruptions;
  sigemptyset(&interruptions);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interruptions, signal);
  sigprocmask(SIG_BLOCK, &interruptions, nullptr);
  const int signals = signalfd(-1, &interruptions, SFD_CLOEXEC);

  auto session = testing::DesktopSession::start();
  if (!session) {
    std::fprintf(stderr, "desktop-session: %s\n", session.error().c_str());
    return 1;
  }
  auto command = testing::ChildProcess::start(
      {argv[1], std::vector<std::string>(argv + 1, argv + argc), (*session)->childEnvironment(), {}, {}});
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
