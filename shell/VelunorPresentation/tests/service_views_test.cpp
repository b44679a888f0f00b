#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/settings_screen_objects.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/screen_stores.hpp"
#include "VelunorPresentation/service_views.hpp"
#include "VelunorPresentation/setup_intent.hpp"
#include "kit_probe.hpp"
#include "service_screens.hpp"
#include "settings_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::service_views_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;

const ControlRole primary{ControlRole::primary{}};
const ControlRole quiet{ControlRole::quiet{}};

UpdateWindowState available(std::optional<std::string> announcement = std::nullopt) {
  return updateWindow("A new version is ready", {"Velunor 2.1 is available.", "You have 2.0."},
                      {updateControl("update.notNow", "Not now", UpdateWindowIntent::notNow, quiet),
                       updateControl("update.update", "Update", UpdateWindowIntent::update, primary)},
                      std::move(announcement));
}

std::vector<std::string> textsIn(const Element& root) {
  std::vector<std::string> texts;
  for (const auto* text : findAll(root, [](const Element& e) { return e.node.kind == NodeKind::text; })) {
    texts.push_back(runsText(*text));
  }
  return texts;
}

TEST(UpdateWindowIntents, OnlyNotNowCancels) {
  for (const auto intent : BoundaryEnumCases<UpdateWindowIntent>::all) {
    EXPECT_EQ(isCancel(intent), intent == UpdateWindowIntent::notNow) << static_cast<int>(intent);
  }
}

// The update window over a settings section of a screen the test holds.
class UpdateWindow : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& shown(UpdateWindowState update) {
    SettingsState state = settingsState();
    state.update = std::move(update);
    screen = std::make_shared<HeldSettings>(std::move(state));
    section = SettingsSection::make(queue_, screen, nullptr, nullptr);
    return open([this] {
      return UpdateView{section, "9.9", [this](UpdateWindowIntent intent) { performed.push_back(intent); }, &announcer}
          .body();
    });
  }
  void publish(UpdateWindowState update) {
    SettingsState state = settingsState();
    state.update = std::move(update);
    screen->publish(std::move(state));
    probe_->settle();
  }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::shared_ptr<HeldSettings> screen;
  std::shared_ptr<SettingsSection> section;
  std::vector<UpdateWindowIntent> performed;
};

TEST_F(UpdateWindow, ShowsTheCoresWordsAndHandsEachButtonsIntentToTheOwner) {
  auto& probe = shown(available());
  const auto& root = window_->root();
  ASSERT_TRUE(root.node.modifiers.frame);
  EXPECT_EQ(root.node.modifiers.frame->width, 560);
  EXPECT_EQ(root.node.modifiers.frame->height, 300);
  EXPECT_EQ(textsIn(root), (std::vector<std::string>{"A new version is ready", "Velunor 2.1 is available.",
                                                     "You have 2.0.", "Not now", "Update"}));
  const auto headers = findAll(root, [](const Element& e) {
    return e.node.kind == NodeKind::text && !e.node.modifiers.accessibilityTraits.empty();
  });
  ASSERT_EQ(headers.size(), 1U);
  EXPECT_EQ(runsText(*headers[0]), "A new version is ready");
  // The mark says nothing to assistive technology.
  EXPECT_TRUE(findAll(root, [](const Element& e) { return e.node.symbol == "arrow.down"; }).size() == 1);
  for (const auto& node : tree(root)) EXPECT_NE(node.role, "image");

  EXPECT_TRUE(probe.press("update.update"));
  EXPECT_TRUE(probe.key({"escape"}));
  EXPECT_EQ(performed, (std::vector<UpdateWindowIntent>{UpdateWindowIntent::update, UpdateWindowIntent::notNow}));
  EXPECT_TRUE(screen->sent().empty()) << "the window owner, not the view, tells the core";
}

TEST_F(UpdateWindow, FollowsTheStoreAndKeepsRepeatedSentencesAndBusyButtons) {
  auto& probe = shown(available());
  publish(
      updateWindow("Downloading the update", {"Please wait.", "Please wait."},
                   {updateControl("update.update", "Downloading", UpdateWindowIntent::update, primary, false, true)}));
  EXPECT_EQ(textsIn(window_->root()),
            (std::vector<std::string>{"Downloading the update", "Please wait.", "Please wait.", "Downloading"}));
  EXPECT_FALSE(probe.exists("update.notNow"));
  EXPECT_FALSE(probe.press("update.update")) << "a disabled button does nothing";
  EXPECT_TRUE(performed.empty());
}

TEST_F(UpdateWindow, OnlyAnAnnouncementChangingToAnotherPresentTextIsPosted) {
  shown(available("Update available"));
  EXPECT_TRUE(announcer.announcements().empty()) << "the text first shown is not posted";
  struct Step {
    const char* name;
    std::optional<std::string> announcement;
    std::vector<std::string> posted;
  };
  const std::vector<Step> steps{
      {"a new text", "Downloading", {"Downloading"}},
      {"the same text kept", "Downloading", {}},
      {"it goes away", std::nullopt, {}},
      {"it comes back", "Ready to install", {"Ready to install"}},
  };
  int round = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    announcer.clear();
    auto next = available(step.announcement);
    next.sentences.push_back(std::to_string(++round));
    publish(next);
    EXPECT_EQ(announcer.announcements(), step.posted);
  }
}

class UpdateWithoutCore : public ::testing::Test, protected Views::Testing::ViewsFixture {};

TEST_F(UpdateWithoutCore, ShowsWhatTheCoreSaysForTheShortVersionAlone) {
  const auto expected = updateWindowWithoutCore("3.2.1");
  ASSERT_FALSE(expected.heading.empty());
  std::vector<UpdateWindowIntent> performed;
  auto& probe = open([&] {
    return UpdateView{nullptr, "3.2.1", [&](UpdateWindowIntent i) { performed.push_back(i); }, nullptr}.body();
  });
  const auto texts = textsIn(window_->root());
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), expected.heading);
  for (const auto& sentence : expected.sentences)
    EXPECT_NE(std::ranges::find(texts, sentence), texts.end()) << sentence;
  for (const auto& control : expected.controls) {
    EXPECT_NE(std::ranges::find(texts, control.title), texts.end()) << control.id;
    if (control.enabled) {
      EXPECT_TRUE(probe.press(control.id)) << control.id;
    }
  }
  std::vector<UpdateWindowIntent> offered;
  for (const auto& control : expected.controls) {
    if (control.enabled) offered.push_back(control.intent);
  }
  EXPECT_EQ(performed, offered);
}

// The banner as the main window shows it: there while `visible` says so,
// over the service state the test sets.
class Banner : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& shown(ServiceState first) {
    state.set(std::move(first));
    return open([this] {
      std::vector<Views::Node> column;
      if (visible.get()) {
        column.push_back(
            ServiceBannerView{state.get(), [this](ServiceIntent intent) { performed.push_back(intent); }, &announcer}
                .body());
      }
      return Views::vstack(std::move(column));
    });
  }

  Views::Observable<ServiceState> state{ServiceState{}};
  Views::Observable<bool> visible{true};
  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::vector<ServiceIntent> performed;
};

TEST_F(Banner, OneContainerOfTheSymbolTheSentenceAndTheCoresButton) {
  auto& probe = shown(updateRequiredBanner());
  const auto& banner = probe.find("banner");
  EXPECT_EQ(textsIn(banner),
            (std::vector<std::string>{"This version of Velunor is no longer supported.", "How to update"}));
  EXPECT_EQ(findAll(banner, [](const Element& e) { return e.node.symbol == "exclamationmark.triangle"; }).size(), 1U);
  const auto nodes = tree(window_->root());
  ASSERT_EQ(nodes.size(), 1U);
  EXPECT_EQ(nodes[0].identifier, "banner");
  EXPECT_TRUE(probe.press("service.howToUpdate"));
  EXPECT_EQ(performed, std::vector<ServiceIntent>{ServiceIntent::howToUpdate});

  // Another role for the control draws the same button.
  const auto asPrimary = probe.find("service.howToUpdate").node.modifiers;
  auto quietControl = updateRequiredBanner();
  quietControl.bannerControl->role = quiet;
  state.set(quietControl);
  probe.settle();
  const auto asQuiet = probe.find("service.howToUpdate").node.modifiers;
  EXPECT_EQ(asQuiet.buttonStyle, asPrimary.buttonStyle);
  EXPECT_EQ(asQuiet.controlSize, asPrimary.controlSize);
}

TEST_F(Banner, WithoutAControlOrASentence) {
  struct Case {
    const char* name;
    std::optional<std::string> sentence;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases{
      {"a sentence and no control", "Velunor is slow right now.", {"Velunor is slow right now."}},
      {"no sentence", std::nullopt, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& probe = shown(ServiceState{ServiceBanner::slow, c.sentence, std::nullopt, false, std::nullopt});
    const auto& banner = probe.find("banner");
    EXPECT_EQ(textsIn(banner), c.texts);
    EXPECT_EQ(findAll(banner, [](const Element& e) { return e.node.symbol == "exclamationmark.triangle"; }).size(), 1U);
    EXPECT_TRUE(findAll(banner, [](const Element& e) { return e.node.kind == NodeKind::button; }).empty());
    EXPECT_EQ(announcer.announcements().back(), c.sentence.value_or(""));
  }
}

TEST_F(Banner, TheSentenceIsPostedEachTimeTheBannerComesIntoViewOnly) {
  auto& probe = shown(updateRequiredBanner());
  EXPECT_EQ(announcer.announcements(), std::vector<std::string>{"This version of Velunor is no longer supported."});
  announcer.clear();
  state.set(
      ServiceState{ServiceBanner::maintenance, "Velunor is down for maintenance.", std::nullopt, false, std::nullopt});
  probe.settle();
  EXPECT_TRUE(announcer.announcements().empty()) << "a new sentence while the banner stays says nothing";
  visible.set(false);
  probe.settle();
  EXPECT_FALSE(probe.exists("banner"));
  visible.set(true);
  probe.settle();
  EXPECT_EQ(announcer.announcements(), std::vector<std::string>{"Velunor is down for maintenance."});
}

// The banner over the store of a service screen the test holds: the store
// follows the screen, and the banner's button reaches the screen.
class ServiceStoreBanner : public ::testing::Test, protected Views::Testing::ViewsFixture {};

TEST_F(ServiceStoreBanner, TheBannerFollowsTheStoreAndItsButtonReachesTheScreen) {
  const auto screen = std::make_shared<HeldService>(ServiceState{});
  const auto store = serviceStore(queue_, screen);
  auto& probe = open([&] {
    std::vector<Views::Node> column;
    if (store->state().bannerSentence) {
      column.push_back(
          ServiceBannerView{store->state(), [&](ServiceIntent intent) { store->send(intent); }, nullptr}.body());
    }
    return Views::vstack(std::move(column));
  });
  EXPECT_FALSE(probe.exists("banner"));
  screen->publish(updateRequiredBanner());
  probe.settle();
  ASSERT_TRUE(probe.exists("banner"));
  EXPECT_TRUE(probe.press("service.howToUpdate"));
  EXPECT_EQ(screen->sent(), std::vector<ServiceIntent>{ServiceIntent::howToUpdate});
  screen->publish(ServiceState{});
  probe.settle();
  EXPECT_FALSE(probe.exists("banner"));
}

}  // namespace
}  // namespace VelunorPresentation::service_views_test
