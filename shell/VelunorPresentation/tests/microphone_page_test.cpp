#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/microphone_input_views.hpp"
#include "microphone_rows.hpp"
#include "page_writer.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::microphone_page_test {
namespace {

namespace Views = VelunorPlatform::Views;
using VelunorCore::MicrophoneInputsIntent;

// The microphone rows' pages, each written where the browser run of the
// view layer loads it, checked here by a strict parse: flat as the setup
// page draws them, in rows as the settings pane does.
class PageMicrophone : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  void page(const std::string& state, VelunorCore::MicrophoneInputsState shown, bool flat, float metered,
            const std::vector<std::string>& texts) {
    screen_ = std::make_shared<Testing::HeldRows>(std::move(shown));
    store_ = std::make_shared<MicrophoneInputStore>(queue_, screen_, level_, announcer_);
    level_->observer()->level(metered);
    queue_.poll();
    window_ = std::make_unique<Views::ViewWindow>(queue_, clock_, "microphone", [this, flat] {
      return MicrophoneInputRows{store_, flat ? std::nullopt : std::optional<double>(460), flat}.body().padding(24);
    });
    probe_ = std::make_unique<Views::Probe>(queue_, *window_);
    probe_->settle();
    Views::PageOptions options;
    options.contentSize = {560, flat ? 360.0 : 260.0};
    std::vector<std::string> identifiers;
    Views::Testing::collectIdentifiers(Views::accessibilityTree(window_->root()), identifiers);
    const auto written = Views::Testing::writePage(*window_, state, options, identifiers, texts);
    EXPECT_EQ(Views::Testing::parsePage(written), 0) << written;
  }

  std::shared_ptr<MicrophoneLevelStore> level_ = MicrophoneLevelStore::make(queue_);
  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::shared_ptr<Testing::HeldRows> screen_;
  std::shared_ptr<MicrophoneInputStore> store_;
};

const auto quietNotice =
    Testing::notice("We hear nothing from this microphone.",
                    MicrophoneInputsIntent{MicrophoneInputsIntent::openMicrophoneSettings{}}, "Open Settings");

TEST_F(PageMicrophone, SetupLive) {
  page("setup-live", Testing::rowsState(std::nullopt, true), true, 0.6F, {"Use", "Input level", "USB Microphone"});
}

TEST_F(PageMicrophone, SetupIdleWithNotice) {
  page("setup-notice", Testing::rowsState(quietNotice, false), true, 0.6F,
       {"Use", "We hear nothing from this microphone.", "Open Settings"});
}

TEST_F(PageMicrophone, SettingsLive) {
  page("settings-live", Testing::rowsState(std::nullopt, true), false, 0.6F,
       {"Use", "Input level", "Speak and watch the bars move."});
}

TEST_F(PageMicrophone, SettingsIdleWithNotice) {
  page("settings-notice", Testing::rowsState(quietNotice, false), false, 0.0F,
       {"Input level", "We hear nothing from this microphone.", "Open Settings"});
}

}  // namespace
}  // namespace VelunorPresentation::microphone_page_test
