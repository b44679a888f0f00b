// What a terminal gives the program running in it as typed input: run by
// the terminal (`-e velunor-terminal-input FIFO`), it sets its terminal raw,
// so that every byte arrives as it comes and none is echoed or edited, says
// "ready" on the named pipe, then copies every byte it reads there until
// the terminal closes.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: velunor-terminal-input FIFO\n", stderr);
    return 2;
  }
  const int out = ::open(argv[1], O_WRONLY | O_CLOEXEC);
  if (out < 0) return 1;
  termios mode{};
  if (::tcgetattr(0, &mode) != 0) return 1;
  ::cfmakeraw(&mode);
  if (::tcsetattr(0, TCSANOW, &mode) != 0) return 1;
  if (::write(out, "ready\n", 6) != 6) return 1;
  char buffer[4096];
  for (;;) {
    const auto got = ::read(0, buffer, sizeof buffer);
    if (got <= 0) return 0;
    for (ssize_t sent = 0; sent < got;) {
      const auto wrote = ::write(out, buffer + sent, static_cast<std::size_t>(got - sent));
      if (wrote <= 0) return 1;
      sent += wrote;
    }
  }
}
