#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "VelunorPlatform/Linux/common/Workspace/open_url.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

// A handler of the session's own for velunor-test: links: it writes the
// link it was given, as its one argument, into a pipe the test reads.
class LinkHandler {
 public:
  LinkHandler() {
    // The process may have read the applications' database already (an
    // earlier test in it did); it hears of the new entry from a file
    // monitor, whose news comes through the monitor of this context.
    GAppInfoMonitor* monitor = g_app_info_monitor_get();
    auto& session = desktop();
    pipe_ = session.directory() / "opened-links";
    ::mkfifo(pipe_.c_str(), 0600);
    // Read and write: the pipe stays open between handlers.
    fd_ = ::open(pipe_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const auto script = session.directory() / "record-link";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > " << pipe_.string() << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::ofstream(session.dataHome() / "applications" / "velunor-test-link-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Link recorder\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/velunor-test;\nNoDisplay=true\n";
    std::ofstream(session.configHome() / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/velunor-test=velunor-test-link-handler.desktop\n";
    handled_ = runUntil([] {
      GAppInfo* handler = g_app_info_get_default_for_uri_scheme("velunor-test");
      if (handler != nullptr) g_object_unref(handler);
      return handler != nullptr;
    });
    g_object_unref(monitor);
  }
  // Whether the desktop's database names the handler.
  bool handled() const { return handled_; }
  ~LinkHandler() { ::close(fd_); }

  // The next link the handler recorded.
  std::string next() {
    std::string text;
    const auto deadline = testing::deadlineIn(testing::daemonStartLimit);
    while (text.find('\n') == std::string::npos) {
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, testing::millisecondsUntil(deadline)) <= 0) return "(no link within the limit)";
      char buffer[512];
      const auto got = ::read(fd_, buffer, sizeof buffer);
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    }
    return text.substr(0, text.find('\n'));
  }

 private:
  std::filesystem::path pipe_;
  int fd_ = -1;
  bool handled_ = false;
};

TEST(OpenURL, TheSchemesHandlerGetsTheLinkAsItsOneArgumentWithNoShellBetween) {
  LinkHandler handler;
  ASSERT_TRUE(handler.handled());
  const std::string links[] = {
      "velunor-test://open/settings?pane=microphone",
      "velunor-test:a%20b;$(touch%20x)&'quoted'",
  };
  for (const auto& link : links) {
    ASSERT_TRUE(openURL(link)) << link;
    EXPECT_EQ(handler.next(), link);
  }
}

TEST(OpenURL, ALinkWithoutAHandlerOrNotALinkIsRefused) {
  for (const std::string_view text :
       {std::string_view("velunor-unhandled-scheme://x"), std::string_view("not a link"), std::string_view(),
        std::string_view("/etc/passwd"), std::string_view("velunor-test:a\0b", 16)})
    EXPECT_FALSE(openURL(text)) << text;
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
