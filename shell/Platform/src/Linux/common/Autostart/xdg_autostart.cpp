#include "VelunorPlatform/Linux/common/Autostart/xdg_autostart.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "VelunorPlatform/Application/system_application.hpp"
#include "VelunorPlatform/Application/xdg_folders.hpp"
#include "VelunorPlatform/Linux/common/ServiceManagement/desktop_entry.hpp"
#include "VelunorPlatform/Linux/common/Workspace/open_url.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"
#include "common/Files/write_all.hpp"

namespace VelunorPlatform::Linux {

namespace {

// The executable as one argument of an Exec key: quoted, with the
// characters the quoting reserves escaped, then the string value's own
// escape of the backslash, and a literal percent doubled. Answers nothing
// for a path that a desktop entry cannot hold (a line break or another
// control character).
std::optional<std::string> execArgument(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return std::nullopt;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    if (c == '\\') {
      quoted += "\\\\";
      continue;
    }
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    quoted += c;
  }
  return quoted + "\"";
}

// Whether the entry is switched off: a Hidden key that is true in its main
// group.
bool isHidden(const std::filesystem::path& entry) {
  std::ifstream in(entry);
  std::string line;
  bool mainGroup = false;
  while (std::getline(in, line)) {
    if (line.starts_with('[')) {
      mainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!mainGroup || !line.starts_with("Hidden")) continue;
    std::string rest = line.substr(6);
    const auto equals = rest.find('=');
    if (equals == std::string::npos || rest.find_first_not_of(' ') != equals) continue;
    rest = rest.substr(equals + 1);
    const auto start = rest.find_first_not_of(' ');
    if (start != std::string::npos && rest.compare(start, 4, "true") == 0) return true;
  }
  return false;
}

}  // namespace

XdgAutostart::XdgAutostart(std::filesystem::path executable, std::filesystem::path configHome)
    : executable_(std::move(executable)),
      entry_(configHome / "autostart" / desktopEntryName()),
      formerEntry_(configHome / "autostart" / "velunor.desktop") {}

std::filesystem::path XdgAutostart::userConfigHome() {
  // Without any home the entry goes nowhere it could be started from.
  return xdgFolder(SystemApplication::processEnvironment(), XdgFolder::config).value_or("/nonexistent/.config");
}

bool XdgAutostart::startsAtLogin() {
  std::error_code error;
  // An entry written under the name earlier versions used is the person's
  // login item still: it takes the application's id as its name, whole and
  // unchanged (Hidden too), so that the session starts it as that
  // application. A newer entry beside it wins, and the former goes.
  if (std::filesystem::is_regular_file(formerEntry_, error)) {
    if (std::filesystem::exists(entry_, error))
      ::unlink(formerEntry_.c_str());
    else if (::rename(formerEntry_.c_str(), entry_.c_str()) != 0)
      sayInDesktopJournal(LogLevel::error, "The login item " + formerEntry_.string() + " could not be renamed to " +
                                               entry_.filename().string() + ": " + std::strerror(errno));
  }
  return std::filesystem::is_regular_file(entry_, error) && !isHidden(entry_);
}

std::expected<void, int> XdgAutostart::add() {
  const auto exec = execArgument(executable_.string());
  if (!exec) return std::unexpected(EINVAL);
  const std::string text = applicationDesktopEntry(*exec, DesktopEntryUse::autostart);
  const auto folder = entry_.parent_path();
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return std::unexpected(made.value());

  std::string temporary = (folder / ("." + desktopEntryName() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  int failure = writeAll(fd, text);
  if (failure == 0 && ::fchmod(fd, 0644) != 0) failure = errno;
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), entry_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(failure);
  }
  // The rename itself survives a crash once the folder is on disk.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  // One login item: the session would start both.
  ::unlink(formerEntry_.c_str());
  return {};
}

std::expected<void, int> XdgAutostart::remove() {
  if (::unlink(entry_.c_str()) != 0 && errno != ENOENT) return std::unexpected(errno);
  if (::unlink(formerEntry_.c_str()) != 0 && errno != ENOENT) return std::unexpected(errno);
  return {};
}

void XdgAutostart::showEntries() {
  GlibError error;
  gchar* uri = g_filename_to_uri(entry_.parent_path().c_str(), nullptr, error.out());
  if (uri == nullptr) {
    error.report("Opening the folder of programs started at login");
    return;
  }
  openURL(uri);
  g_free(uri);
}

}  // namespace VelunorPlatform::Linux
