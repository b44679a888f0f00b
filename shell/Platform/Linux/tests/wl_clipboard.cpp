#include "wl_clipboard.hpp"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {

namespace {

// A memory file holding the bytes, read from its start.
int fileWith(const std::vector<std::uint8_t>& bytes) {
  const int fd = ::memfd_create("velunor-test-clipboard", MFD_CLOEXEC);
  if (fd < 0) return -1;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto wrote = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (wrote <= 0) break;
    written += static_cast<std::size_t>(wrote);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// What the program wrote on its standard output, when it exited with 0.
std::optional<std::vector<std::uint8_t>> outputOf(std::vector<std::string> arguments) {
  const int output = fileWith({});
  if (output < 0) return std::nullopt;
  const int input = fileWith({});
  auto child = testing::ChildProcess::start(
      {"wl-paste", std::move(arguments), desktop().childEnvironment(), {}, {{input, 0}, {output, 1}}});
  ::close(input);
  std::optional<std::vector<std::uint8_t>> read;
  if (child) {
    const auto status = child->waitForExit(testing::deadlineIn(testing::TestEditor::answerLimit));
    if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(::lseek(output, 0, SEEK_END)));
      if (::pread(output, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) read = std::move(bytes);
    }
  }
  ::close(output);
  return read;
}

}  // namespace

std::expected<testing::ChildProcess, std::string> wlCopy(const std::string& type,
                                                         const std::vector<std::uint8_t>& bytes) {
  const int input = fileWith(bytes);
  if (input < 0) return std::unexpected("no memory file for wl-copy");
  auto child = testing::ChildProcess::start({"wl-copy",
                                             {"wl-copy", "--foreground", "--type", type},
                                             desktop().childEnvironment(),
                                             desktop().logFor("wl-copy"),
                                             {{input, 0}}});
  ::close(input);
  return child;
}

std::optional<std::vector<std::string>> wlPasteTypes() {
  const auto listed = outputOf({"wl-paste", "--list-types"});
  if (!listed) return std::nullopt;
  std::vector<std::string> types;
  std::istringstream lines(std::string(listed->begin(), listed->end()));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) types.push_back(line);
  return types;
}

std::optional<std::vector<std::uint8_t>> wlPaste(const std::string& type) {
  return outputOf({"wl-paste", "--no-newline", "--type", type});
}

}  // namespace VelunorPlatform::Linux::tests
