#include "desktop.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace VelunorPlatform::Linux::tests {

namespace {

class DesktopEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    auto started = testing::DesktopSession::start();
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

DesktopEnvironment* environment = static_cast<DesktopEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new DesktopEnvironment));

}  // namespace

testing::DesktopSession& desktop() { return *environment->session; }

}  // namespace VelunorPlatform::Linux::tests
