#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_intent.hpp"
#include "page_fixture.hpp"
#include "page_writer.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::kit_page_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Testing::KitIntent;
using Control = SetupControl<KitIntent>;

// The kit's gallery: one page per family of views, each written where the
// browser run of the view layer loads it, checked here by a strict parse.
class PageKit : public ::testing::Test, protected Testing::PageFixture {
 protected:
  void page(const std::string& state, std::function<Node()> body, Views::Size size,
            const std::vector<std::string>& texts) {
    writeChecked("kit", state, std::move(body), size, texts);
  }
  std::function<void(const KitIntent&)> perform = [](const KitIntent&) {};
};

Control make(std::string id, std::string title, SetupControlRole role, bool enabled = true, bool busy = false) {
  return Control{id, title, role, KitIntent{id, false}, enabled, busy};
}

TEST_F(PageKit, Scaffold) {
  page("scaffold",
       [&] {
         return SetupScaffold{
             {GlyphTile{GlyphSymbol::key, true, {56, 14, 26, 1.6}}.body(),
              SetupHeader{"Step 2 of 5",
                          "Choose your key",
                          {Testing::plain("Hold "), Testing::key("fn"), Testing::plain(" or "),
                           Testing::key("Right Option"), Testing::plain(" while you speak, then let go.")},
                          std::nullopt}
                  .body()},
             SetupFooter<KitIntent>{StepDotCount{5, 2},
                                    {},
                                    {make("setup.back", "Back", {SetupControlRole::quiet{}}),
                                     make("setup.skip", "Skip for now", {SetupControlRole::secondary{}}),
                                     make("setup.continue", "Continue", {SetupControlRole::primary{}})},
                                    [](const Control& control) {
                                      return control.id == "setup.skip"
                                                 ? std::optional<GlyphSymbol>(GlyphSymbol::arrowUp)
                                                 : std::nullopt;
                                    },
                                    perform}
                 .body()}
             .body();
       },
       {600, 600}, {"Choose your key", "Continue", "Skip for now"});
}

TEST_F(PageKit, CardsAndRows) {
  page(
      "cards",
      [&] {
        return Views::vstack(
                   {SetupCard{true,
                              {NumberedCardTitle{1, "Open the privacy settings"}.body(), SetupCardDivider{}.body(),
                               SetupBody{"Turn on the switch beside the app. It may ask for your password.",
                                         Views::Alignment::leading, 440}
                                   .body(),
                               SetupKeyCaps{{"\xE2\x8C\x98", "\xE2\x87\xA7", "Space"}, false}.body()}}
                        .body(),
                    SetupCard{false, {SetupKeyCaps{{"Right Option"}, true}.body()}}.body(),
                    SetupRows{
                        {PermissionRow{GlyphSymbol::mic, Tokens::Brand::drape, "Microphone", "To hear what you say"}
                             .body(),
                         SetupRowDivider{}.body(),
                         PermissionRow{GlyphSymbol::key, Tokens::Brand::drape, "Accessibility", "To type where you are"}
                             .body()}}
                        .body(),
                    SetupBadge{"Ready"}.body(), SetupHeading{"A heading & more"}.body()},
                   Views::Alignment::leading, 16)
            .padding(24);
      },
      {560, 620}, {"Open the privacy settings", "A heading & more"});
}

TEST_F(PageKit, Buttons) {
  page("buttons",
       [&] {
         std::vector<Node> rows;
         const std::vector<std::pair<std::string, SetupControlRole>> roles = {
             {"primary", {SetupControlRole::primary{}}},
             {"secondary", {SetupControlRole::secondary{}}},
             {"quiet", {SetupControlRole::quiet{}}},
             {"choice", {SetupControlRole::choice{true}}},
             {"choice.off", {SetupControlRole::choice{false}}},
             {"option", {SetupControlRole::option{true}}}};
         for (const auto& [name, role] : roles) {
           std::vector<Node> row;
           for (const auto& [state, enabled, busy] : std::vector<std::tuple<std::string, bool, bool>>{
                    {"enabled", true, false}, {"disabled", false, false}, {"busy", true, true}}) {
             row.push_back(SetupButton<KitIntent>{
                 make(name + "." + state, name + " " + state, role, enabled, busy), false, true,
                 state == "enabled" ? std::optional<GlyphSymbol>(GlyphSymbol::gear) : std::nullopt, perform}
                               .body());
           }
           row.push_back(ControlButton<KitIntent>{make(name + ".general", name, role), false, perform}.body());
           rows.push_back(Views::hstack(std::move(row), Views::Alignment::center, 10));
         }
         rows.push_back(SetupButton<KitIntent>{make("wide", "Wide primary", {SetupControlRole::primary{}}), true, false,
                                               std::nullopt, perform}
                            .body());
         return Views::vstack(std::move(rows), Views::Alignment::leading, 12).padding(20);
       },
       {900, 560}, {"primary enabled", "quiet busy"});
}

TEST_F(PageKit, TogglesAndNotices) {
  page("toggles",
       [&] {
         using Toggle = SetupToggle<KitIntent>;
         return Views::vstack(
                    {ToggleRow<KitIntent>{Toggle{"toggle.on",
                                                 "Sounds",
                                                 "Play a sound when listening starts",
                                                 true,
                                                 true,
                                                 false,
                                                 {"on"},
                                                 {"off"}},
                                          perform}
                         .body(),
                     ToggleRow<KitIntent>{Toggle{"toggle.off",
                                                 "Start at login",
                                                 "Open when you sign in",
                                                 false,
                                                 false,
                                                 false,
                                                 {"on"},
                                                 {"off"}},
                                          perform}
                         .body(),
                     ToggleRow<KitIntent>{
                         Toggle{"toggle.busy", "Sync", "Waiting for the server", false, true, true, {"on"}, {"off"}},
                         perform}
                         .body(),
                     NoticeLine<KitIntent>{"Accessibility access is off.",
                                           make("line.fix", "Open Settings", {SetupControlRole::secondary{}}),
                                           "notice.line", perform}
                         .body(),
                     SetupNoticeCard<KitIntent>{"The microphone is in use by another app.",
                                                make("card.retry", "Try again", {SetupControlRole::primary{}}),
                                                "notice.card", perform}
                         .body(),
                     SetupNoticeCard<KitIntent>{"Nothing to do here.", std::nullopt, "notice.bare", perform}.body()},
                    Views::Alignment::leading, 12)
             .padding(20);
       },
       {560, 520}, {"Sounds", "The microphone is in use by another app."});
}

TEST_F(PageKit, PermissionsAndChips) {
  page("chips",
       [&] {
         return Views::vstack(
                    {PermissionRow{GlyphSymbol::lock, Tokens::Brand::ink, "Keyring", "Keeps your sign-in"}.body(),
                     Views::hstack({StatusChip{"Waiting"}.body(), ResultChip{"Works", ResultChip::Tone::ok}.body(),
                                    ResultChip{"Blocked", ResultChip::Tone::bad}.body(), DecorativeToggle{}.body()},
                                   Views::Alignment::center, 10)},
                    Views::Alignment::leading, 12)
             .padding(20);
       },
       {480, 200}, {"Keyring", "Blocked"});
}

TEST_F(PageKit, GlyphTiles) {
  page("glyphs",
       [&] {
         std::vector<Node> rows;
         for (const bool velunor : {true, false}) {
           std::vector<Node> tiles;
           for (const GlyphSymbol symbol : allGlyphSymbols)
             tiles.push_back(GlyphTile{symbol, velunor, {44, 12, 24, 1.6}}.body());
           rows.push_back(Views::flow(8, std::move(tiles)));
         }
         return Views::vstack(std::move(rows), Views::Alignment::leading, 16).padding(20);
       },
       {460, 320}, {});
}

TEST_F(PageKit, KeyCapsPreviewAndMenuBar) {
  page("keycaps",
       [&] {
         return Views::vstack(
                    {KeyedBody{{Testing::plain("Hold "), Testing::key("fn"),
                                Testing::plain(" and speak. Let go to write it down.")},
                               true,
                               440}
                         .body(),
                     Views::hstack({InlineKeyCap{"fn", false}.body(), InlineKeyCap{"Right Command", false}.body(),
                                    KeyCapFace{}.body().frame(30, 24)},
                                   Views::Alignment::center, 8),
                     ControlButton<KitIntent>{make("cap.choice", "Right Option", {SetupControlRole::choice{true}}),
                                              false, perform}
                         .body(),
                     HoldPreviewBar{"Listening\xE2\x80\xA6", true}.body(),
                     HoldPreviewBar{"Hold the key to talk", false}.body(), MenuBarPicture{}.body()},
                    Views::Alignment::leading, 16)
             .padding(24);
       },
       {520, 420}, {"Right Option", "Hold the key to talk"});
}

}  // namespace
}  // namespace VelunorPresentation::kit_page_test
