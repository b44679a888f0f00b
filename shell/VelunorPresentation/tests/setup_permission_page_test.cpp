#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/microphone_input_store.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_window.hpp"
#include "microphone_rows.hpp"
#include "page_fixture.hpp"
#include "setup_permission_pages.hpp"

namespace VelunorPresentation::setup_permission_page_test {
namespace {

using namespace Testing;

// The setup window's microphone, accessibility and privacy pages, each
// written where the browser run of the view layer loads it and checked here
// by a strict parse.
class PermissionPagesShown : public ::testing::Test, protected PageFixture {
 protected:
  void page(const std::string& state, SetupScreenState shown, const std::vector<std::string>& texts) {
    screen_ = std::make_shared<HeldSetup>(std::move(shown));
    section_ = SetupSection::make(queue_, screen_, store_);
    writeChecked(
        "setup", state,
        [this] {
          return SetupWindow{section_, nullptr}.body();
        },
        {600, 600}, texts);
  }

  std::shared_ptr<MicrophoneLevelStore> level_ = MicrophoneLevelStore::make(queue_);
  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::shared_ptr<HeldRows> rows_ = std::make_shared<HeldRows>(rowsState());
  std::shared_ptr<MicrophoneInputStore> store_ =
      std::make_shared<MicrophoneInputStore>(queue_, rows_, level_, announcer_);
  std::shared_ptr<HeldSetup> screen_;
  std::shared_ptr<SetupSection> section_;
};

TEST_F(PermissionPagesShown, Microphone) {
  page("microphone-asking", microphoneState(microphonePage()), {"Let Velunor hear you", "Allow microphone", "Quit"});
  auto granted = microphonePage(SetupMicrophoneScreen::granted);
  granted.status = "Velunor hears you through USB Microphone.";
  level_->observer()->level(0.6F);
  queue_.poll();
  page("microphone-granted", microphoneState(granted),
       {"Velunor can hear you", "USB Microphone", "Velunor hears you through USB Microphone.", "Continue"});
  auto denied = microphonePage(SetupMicrophoneScreen::denied);
  denied.notice = microphoneNotice("Turn on Velunor under Microphone in System Settings.");
  page("microphone-denied", microphoneState(denied),
       {"Velunor can't hear you", "Turn on Velunor under Microphone in System Settings.", "Try again",
        "Open System Settings"});
}

TEST_F(PermissionPagesShown, Accessibility) {
  page("accessibility-explaining", accessibilityState(accessibilityPage()),
       {"Let Velunor type for you", "Read the field you type in", "Read your screen or keystrokes",
        "Open System Settings", "Later"});
  auto noticed = accessibilityPage();
  noticed.notice = accessibilityNotice("We couldn't open System Settings.");
  page("accessibility-notice", accessibilityState(noticed), {"We couldn't open System Settings.", "Try again"});
  page("accessibility-waiting", accessibilityState(accessibilityPage(SetupAccessibilityScreen::waiting)),
       {"Turn on Velunor in the list", "Velunor", "Waiting for access…"});
}

TEST_F(PermissionPagesShown, Privacy) {
  auto full = privacyPage();
  full.notice = privacyNotice("We couldn't save your choice.");
  page("privacy-switches", privacyState(full),
       {"Your voice stays yours", "Nothing you say is used to train anything.", "Send reliability reports",
        "We couldn't save your choice.", "Finish"});
  auto bare = privacyPage();
  bare.facts.clear();
  bare.toggles.clear();
  page("privacy-bare", privacyState(bare), {"Your voice stays yours", "Finish"});
}

}  // namespace
}  // namespace VelunorPresentation::setup_permission_page_test
