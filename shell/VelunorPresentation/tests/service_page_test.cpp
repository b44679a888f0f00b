#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorCore/generated/settings_screen_objects.hpp"
#include "VelunorPresentation/service_views.hpp"
#include "page_fixture.hpp"
#include "service_screens.hpp"
#include "settings_screens.hpp"

namespace VelunorPresentation::service_page_test {
namespace {

using namespace Testing;

const ControlRole primary{ControlRole::primary{}};
const ControlRole secondary{ControlRole::secondary{}};
const ControlRole quiet{ControlRole::quiet{}};

// The update window's pages at the window's own size, each over a settings
// section of a screen the test holds, or over no section at all.
class PageUpdate : public ::testing::Test, protected PageFixture {
 protected:
  void window(const std::string& state, UpdateWindowState update, const std::vector<std::string>& texts) {
    SettingsState shown = settingsState();
    shown.update = std::move(update);
    screen_ = std::make_shared<HeldSettings>(std::move(shown));
    section_ = SettingsSection::make(queue_, screen_, nullptr, nullptr);
    writeChecked(
        "update", state,
        [this] {
          return UpdateView{section_, "2.0", {}, nullptr}.body();
        },
        {560, 300}, texts);
  }

  std::shared_ptr<HeldSettings> screen_;
  std::shared_ptr<SettingsSection> section_;
};

TEST_F(PageUpdate, Available) {
  window("available",
         updateWindow("A new version is ready", {"Velunor 2.1 is available. You have 2.0."},
                      {updateControl("update.notNow", "Not now", UpdateWindowIntent::notNow, quiet),
                       updateControl("update.update", "Update", UpdateWindowIntent::update, primary)}),
         {"A new version is ready", "Velunor 2.1 is available. You have 2.0.", "Not now", "Update"});
}

TEST_F(PageUpdate, Downloading) {
  window(
      "downloading",
      updateWindow("Downloading the update", {"This takes a moment."},
                   {updateControl("update.update", "Downloading", UpdateWindowIntent::update, primary, false, true)}),
      {"Downloading the update", "This takes a moment.", "Downloading"});
}

TEST_F(PageUpdate, Ready) {
  window("ready",
         updateWindow("The update is ready", {"Velunor restarts to finish installing."},
                      {updateControl("update.notNow", "Not now", UpdateWindowIntent::notNow, quiet),
                       updateControl("update.quit", "Restart now", UpdateWindowIntent::quit, primary)}),
         {"The update is ready", "Velunor restarts to finish installing.", "Not now", "Restart now"});
}

TEST_F(PageUpdate, Failed) {
  window("failed",
         updateWindow("The update did not download", {"Check your connection.", "Then try again."},
                      {updateControl("update.notNow", "Not now", UpdateWindowIntent::notNow, quiet),
                       updateControl("update.retry", "Try again", UpdateWindowIntent::retry, secondary)}),
         {"The update did not download", "Check your connection.", "Then try again.", "Try again"});
}

TEST_F(PageUpdate, WithoutACore) {
  const auto state = updateWindowWithoutCore("2.0");
  std::vector<std::string> texts{state.heading};
  texts.insert(texts.end(), state.sentences.begin(), state.sentences.end());
  writeChecked(
      "update", "without-core",
      [] {
        return UpdateView{nullptr, "2.0", {}, nullptr}.body();
      },
      {560, 300}, texts);
}

}  // namespace
}  // namespace VelunorPresentation::service_page_test
