// The Apps pane's application chooser driven from the shell, over a core
// whose client talks to the scripted control API with this computer enrolled:
// the chooser's call returns before the user chose, the first answer, from
// another thread, becomes the account's new application and a second one
// goes nowhere, and a reply the shell still holds tells once the window it
// was asked for has gone.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorCore/generated/client_handles_objects.hpp"
#include "run_awaitable.hpp"
#include "screens/settings_fixture.hpp"
#include "screens/setup_fixture.hpp"

namespace VelunorCore::testing::screens::settings_chooser {
namespace {

constexpr const char* kIntents = "/v1/preferences/intents";
constexpr const char* kEditor = "com.example.editor";

// The pane has read the account and offers the chooser.
bool choosable(const SettingsState& state) {
  return !state.apps.loading && state.apps.chooseApp && state.apps.chooseApp->enabled;
}

std::vector<std::string> rows(const SettingsState& state) {
  std::vector<std::string> names;
  for (const auto& row : state.apps.rows) names.push_back(row.name);
  return names;
}

struct ChooserCore : ControlApiCore<SettingsCore> {
  ChooserCore() {
    // The server keeps the chosen application, off, at the next revision.
    const std::string kept = std::string(R"([{"application":{"platform":"macos","bundleId":")") + kEditor +
                             R"("},"style":"off","contextEnabled":true}])";
    api.answer_in_turn("POST", kIntents, {Reply::with_status(200, served_samples::preferences(8, kept))});
  }

  // The core, this computer enrolled through the account handle.
  std::shared_ptr<Core> enrolled() {
    auto core = servedWith(identity, std::nullopt);
    if (!core) return nullptr;
    if (!run((*core->account())->enrollDevice("Studio", std::nullopt, std::nullopt))) {
      ADD_FAILURE() << "the device was not enrolled";
      return nullptr;
    }
    return core;
  }

  // Shows the Apps pane, as the view does when it appears, and presses the
  // chooser once the account is read; false when it was never offered.
  static bool choose(const SettingsScreen& screen, const RevisionRecorder& seen, const CallLog& log,
                     std::size_t asked) {
    screen.send(SettingsIntent{SettingsIntent::shown{}});
    if (!seen.waitUntil([&] { return choosable(screen.state()); })) return false;
    screen.send(screen.state().apps.chooseApp->intent);
    return log.waitFor("chooser.choose", asked);
  }
};

TEST_F(ChooserCore, TheChooserReturnsBeforeTheUserChoseAndTheFirstAnswerFromAnotherThreadIsKept) {
  const auto core = enrolled();
  ASSERT_TRUE(core);
  settings.names->names(kEditor, "Editor");
  const auto prefs = preferences();
  const auto screen = opened(*core, *prefs, SettingsPane::apps);
  ASSERT_TRUE(screen);
  const auto seen = observed(screen);
  ASSERT_TRUE(choose(*screen, *seen, *settings.log, 1)) << api.count("GET", "/v1/bootstrap") << " bootstrap reads";
  const auto reply = settings.chooser->replies.latest();
  ASSERT_TRUE(reply);

  // The call has returned with the panel still open: the screen's next
  // port call runs, and the pane shows the choice under way.
  screen->send(SettingsIntent{SettingsIntent::sounds{true}});
  ASSERT_TRUE(settings.log->waitFor("store.setBool velunor.v1.dictationSounds"));
  ASSERT_TRUE(seen->waitUntil([&] {
    const auto state = screen->state();
    return state.general.sounds.on && state.apps.chooseApp && state.apps.chooseApp->busy;
  }));
  EXPECT_FALSE(screen->state().apps.chooseApp->enabled);
  EXPECT_FALSE(reply->isCancelled()) << "the pane waits for the user";
  EXPECT_EQ(api.count("POST", kIntents), 0U);

  // The user picks the editor; the panel answers from its own thread. A
  // second answer reaches nobody.
  settings.chooser->answerFromAnotherThread(kEditor);
  EXPECT_TRUE(reply->isCancelled()) << "answered";
  reply->finish("com.example.mail");
  ASSERT_TRUE(seen->waitUntil([&] { return rows(screen->state()) == std::vector<std::string>{"Editor"}; }));
  EXPECT_FALSE(screen->state().apps.chooseApp->busy);
  const auto sent = api.requests("POST", kIntents);
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_NE(sent[0].body.find(kEditor), std::string::npos) << sent[0].body;
  EXPECT_EQ(sent[0].body.find("com.example.mail"), std::string::npos) << sent[0].body;
  run(core->shutdownCompleted());
}

TEST_F(ChooserCore, AReplyTellsOnceTheWindowItWasAskedForHasGone) {
  const auto core = enrolled();
  ASSERT_TRUE(core);
  const auto prefs = preferences();
  const auto before = settingsPortsHeld();
  std::shared_ptr<ChooseReply> reply;
  {
    // Ports only the core holds, but for the chooser while the window lives.
    auto chooser = screens.lent<ScriptedChooser>(settings.log);
    const auto screen =
        core->settingsScreen(lentPorts(prefs->localSettings(), chooser), std::nullopt, SettingsPane::apps);
    ASSERT_TRUE(screen);
    const auto seen = observed(*screen);
    ASSERT_TRUE(choose(**screen, *seen, *settings.log, 1));
    reply = chooser->replies.latest();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->isCancelled());
  }
  // The shell let go of the window but still holds the reply, as a panel
  // left open would: the reply keeps nothing of the window.
  EXPECT_TRUE(screens.releases->waitUntil([&] { return settingsPortsHeld() == before; }));
  EXPECT_TRUE(reply->isCancelled()) << "nobody waits any more";
  reply->finish(kEditor);
  reply.reset();
  EXPECT_EQ(api.count("POST", kIntents), 0U);
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::screens::settings_chooser
