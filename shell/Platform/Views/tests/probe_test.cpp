#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform::Views {
namespace {

class ProbeTest : public ::testing::Test, protected Testing::ViewsFixture {
 protected:
  // One window with a control of each kind the probe acts on; every action
  // lands in `log`.
  Node controls(bool enabled) {
    auto record = [this](std::string entry) { log.push_back(std::move(entry)); };
    return vstack({
                      button("Go", [=] { record("pressed"); }).accessibilityIdentifier("go"),
                      textField("Name", name.get(),
                                [=, this](const std::string& value) {
                                  name.set(value);
                                  record("edit " + value);
                                })
                          .onSubmit([=] { record("submitted"); })
                          .focused(focused.get(),
                                   [=, this](bool isOn) {
                                     focused.set(isOn);
                                     record(isOn ? "focus" : "blur");
                                   })
                          .accessibilityIdentifier("name"),
                      toggle(text("Sound"), on.get(),
                             [=, this](bool value) {
                               on.set(value);
                               record(value ? "on" : "off");
                             })
                          .accessibilityIdentifier("sound"),
                      picker(text("Size"), size.get(), {{"s", text("Small")}, {"l", text("Large")}},
                             [=, this](const std::string& tag) {
                               size.set(tag);
                               record("pick " + tag);
                             })
                          .accessibilityIdentifier("size"),
                      menu(text("More"), {button("Copy", [=] { record("copy"); }), divider(),
                                          button("Paste", [=] { record("paste"); })})
                          .accessibilityIdentifier("more"),
                      text("Hover me")
                          .onHover([=](bool inside) { record(inside ? "enter" : "exit"); })
                          .accessibilityIdentifier("tip"),
                      button("Save", [=] { record("save"); })
                          .keyboardShortcut(KeyboardShortcut{KeyboardShortcut::Kind::key, "s", 0x100000})
                          .accessibilityIdentifier("save"),
                  })
        .disabled(!enabled);
  }

  std::vector<std::string> log;
  Observable<std::string> name{"old"};
  Observable<bool> focused{false};
  Observable<bool> on{false};
  Observable<std::string> size{"s"};
};

TEST_F(ProbeTest, EachActionReachesItsControl) {
  Probe& probe = open([this] { return controls(true); });
  struct Step {
    std::function<bool()> act;
    std::vector<std::string> logged;
  };
  const std::vector<Step> steps = {
      {[&] { return probe.press("go"); }, {"pressed"}},
      {[&] { return probe.type("name", "new text"); }, {"edit new text"}},
      {[&] { return probe.submit("name"); }, {"submitted"}},
      {[&] { return probe.toggle("sound"); }, {"on"}},
      {[&] { return probe.pick("size", "l"); }, {"pick l"}},
      {[&] { return !probe.pick("size", "xl"); }, {}},
      {[&] { return probe.chooseMenuEntry("more", "Paste"); }, {"paste"}},
      {[&] { return probe.focus("name"); }, {"focus"}},
      {[&] {
         probe.blur();
         return true;
       },
       {"blur"}},
      {[&] {
         probe.hover("tip");
         probe.hover("tip");
         return true;
       },
       {"enter"}},
      {[&] {
         probe.unhover();
         probe.unhover();
         return true;
       },
       {"exit"}},
      {[&] {
         return probe.key({"s", 0x100000});
       },
       {"save"}},
      {[&] {
         return !probe.key({"s", 0});
       },
       {}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    log.clear();
    EXPECT_TRUE(steps[i].act()) << "step " << i;
    EXPECT_EQ(log, steps[i].logged) << "step " << i;
  }
  EXPECT_EQ(probe.text("name"), "new text");
  EXPECT_TRUE(probe.find("sound").node.isOn);
  EXPECT_EQ(probe.find("size").node.selection, "l");
}

TEST_F(ProbeTest, DisabledControlsDoNothing) {
  Probe& probe = open([this] { return controls(false); });
  EXPECT_FALSE(probe.press("go"));
  EXPECT_FALSE(probe.type("name", "x"));
  EXPECT_FALSE(probe.submit("name"));
  EXPECT_FALSE(probe.toggle("sound"));
  EXPECT_FALSE(probe.pick("size", "l"));
  EXPECT_FALSE(probe.focus("name"));
  EXPECT_FALSE(probe.key({"s", 0x100000}));
  probe.hover("tip");
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(probe.text("name"), "old");
}

TEST_F(ProbeTest, AMissingOrRepeatedIdentifierFailsNamingIt) {
  Probe& probe = open([] {
    return vstack({text("a").accessibilityIdentifier("twice"), text("b").accessibilityIdentifier("twice")});
  });
  const auto message = [&](const std::string& identifier) {
    try {
      probe.find(identifier);
    } catch (const std::logic_error& error) {
      return std::string(error.what());
    }
    return std::string("found");
  };
  EXPECT_EQ(message("absent"), "no element with identifier \"absent\"");
  EXPECT_EQ(message("twice"), "2 elements with identifier \"twice\"");
  EXPECT_FALSE(probe.exists("absent"));
}

TEST_F(ProbeTest, ASheetTakesAllInputAndDismisses) {
  bool presented = true;
  std::vector<std::string> events;
  Probe& probe = open([&] {
    std::optional<Node> content;
    if (presented) {
      content = vstack({button("Done", [&] { events.push_back("done"); })
                            .keyboardShortcut(KeyboardShortcut{KeyboardShortcut::Kind::cancelAction, "", 0})
                            .accessibilityIdentifier("done")});
    }
    return sheet(button("Behind", [&] { events.push_back("behind"); }).accessibilityIdentifier("behind"),
                 std::move(content), [&] {
                   presented = false;
                   events.push_back("dismissed");
                   window_->scheduleRender();
                 });
  });
  EXPECT_FALSE(probe.press("behind"));
  EXPECT_TRUE(probe.key({"escape", 0}));
  EXPECT_TRUE(probe.dismiss());
  EXPECT_FALSE(probe.exists("done"));
  EXPECT_TRUE(probe.press("behind"));
  EXPECT_EQ(events, (std::vector<std::string>{"done", "dismissed", "behind"}));
}

TEST_F(ProbeTest, ADialogsButtonsAreFoundByTheirIdentifiersAndADisabledOneTakesNothing) {
  std::vector<std::string> events;
  Probe& probe = open([&] {
    return confirmationDialog(
        text("base"), "Delete?", true,
        {DialogAction{"Delete", ButtonRole::destructive, [&] { events.push_back("delete"); }, "ask.delete", false},
         DialogAction{"Keep", ButtonRole::cancel, [&] { events.push_back("keep"); }, "ask.keep"},
         DialogAction{"Later", ButtonRole::none, [&] { events.push_back("later"); }}},
        "", [&] { events.push_back("dismissed"); });
  });
  EXPECT_EQ(probe.find("ask.delete").node.modifiers.buttonRole, ButtonRole::destructive);
  EXPECT_FALSE(probe.press("ask.delete"));
  EXPECT_TRUE(probe.press("ask.keep"));
  EXPECT_TRUE(probe.dismiss());
  EXPECT_EQ(events, (std::vector<std::string>{"keep", "dismissed"}));
  EXPECT_EQ(probe.find("ask.keep").node.modifiers.buttonRole, ButtonRole::cancel);
}

}  // namespace
}  // namespace VelunorPlatform::Views

namespace VelunorPlatform::Views {
namespace {

class AlternativesTest : public ::testing::Test, protected Testing::ViewsFixture {};

// Of alternative arrangements of one content, the first stands for the one
// shown: its controls are found once and read once.
TEST_F(AlternativesTest, OnlyTheFirstAlternativeIsSeen) {
  int pressed = 0;
  const auto content = [&] {
    return std::vector<Node>{button("Fix", [&] { ++pressed; }).accessibilityIdentifier("fix")};
  };
  Probe& probe = open([&] { return firstThatFits({hstack(content()), vstack(content())}); });
  EXPECT_TRUE(probe.press("fix"));
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(accessibilityTree(window_->root()).size(), 1u);
}

}  // namespace
}  // namespace VelunorPlatform::Views
