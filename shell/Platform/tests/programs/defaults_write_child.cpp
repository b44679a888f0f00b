// Stores one text in the user defaults file and kills itself with SIGKILL
// just before the n-th step of the write, so that a test can look at what a
// crash there leaves on disk. Arguments: file, n, key, text. Exits 0 when
// the write finished before the n-th step.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "VelunorPlatform/Defaults/file_user_defaults.hpp"

int main(int argc, char** argv) {
  if (argc != 5) return 3;
  const std::size_t killAt = std::strtoull(argv[2], nullptr, 10);
  VelunorPlatform::FileUserDefaults defaults(argv[1], [killAt](std::size_t step) {
    if (step == killAt) ::kill(::getpid(), SIGKILL);
  });
  defaults.setObject(argv[3], VelunorPlatform::PreferenceValue::text(argv[4]));
  return 0;
}
