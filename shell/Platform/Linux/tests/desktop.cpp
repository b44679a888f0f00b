#include "desktop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace VelunorPlatform::Linux::tests {

namespace {

// A critical of GLib or of a library on it (GTK, GDBus, the accessibility
// library) is a program's fault that the library survived: it fails the
// test that ran into it, whatever else that test saw. Each message still
// goes where GLib sends it.
GLogWriterOutput failOnCritical(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) != 0) {
    std::string domain = "(no domain)";
    std::string message;
    for (gsize i = 0; i < count; ++i) {
      const auto* value = static_cast<const char*>(fields[i].value);
      if (value == nullptr) continue;
      const std::string_view key = fields[i].key;
      const auto text =
          fields[i].length < 0 ? std::string(value) : std::string(value, static_cast<std::size_t>(fields[i].length));
      if (key == "GLIB_DOMAIN") domain = text;
      if (key == "MESSAGE") message = text;
    }
    ADD_FAILURE() << domain << "-CRITICAL: " << message;
  }
  return g_log_writer_default(level, fields, count, data);
}

class DesktopEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    g_log_set_writer_func(failOnCritical, nullptr, nullptr);
    // VELUNOR_TEST_WAYLAND names a compositor (kwin, mutter, sway) to run the
    // session's windows on instead of an X server: the tests that need no
    // X server run there too.
    const char* wayland = std::getenv("VELUNOR_TEST_WAYLAND");
    std::optional<testing::DesktopSession::Compositor> compositor;
    if (wayland != nullptr && *wayland != '\0') {
      compositor = testing::DesktopSession::compositorNamed(wayland);
      if (!compositor) {
        std::fprintf(stderr, "desktop session: VELUNOR_TEST_WAYLAND names no compositor: %s\n", wayland);
        std::_Exit(1);
      }
    }
    auto started = compositor ? testing::DesktopSession::startWayland(*compositor) : testing::DesktopSession::start();
    if (!started) {
      // One line naming the daemon; no test runs on a desktop that is not
      // there, and the program fails.
      std::fprintf(stderr, "desktop session: %s\n", started.error().c_str());
      std::fflush(stderr);
      std::_Exit(1);
    }
    session = std::move(*started);
  }
  void TearDown() override { session.reset(); }

  std::unique_ptr<testing::DesktopSession> session;
};

DesktopEnvironment* environment =
    static_cast<DesktopEnvironment*>(::testing::AddGlobalTestEnvironment(new DesktopEnvironment));

}  // namespace

testing::DesktopSession& desktop() { return *environment->session; }

}  // namespace VelunorPlatform::Linux::tests
