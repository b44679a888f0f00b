#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Render/html_renderer.hpp"
#include "bar_pages.hpp"

namespace VelunorPresentation::bar_page_test {
namespace {

using VelunorCore::BarFrame;
using VelunorCore::BarIntent;

class PageBar : public ::testing::Test, protected Testing::BarPages {};

VelunorCore::BarState frame(BarFrame shown) { return Testing::barState(std::move(shown)); }
VelunorCore::BarControl control(std::string title, BarIntent intent) { return {std::move(title), std::move(intent)}; }

TEST_F(PageBar, Dormant) { page("dormant", Testing::dormantState(VelunorCore::BarEdge::bottom), {}); }

TEST_F(PageBar, Listening) {
  page("listening",
       frame(BarFrame{
           BarFrame::listening{{VelunorCore::BarPartial{"Meet me at", "the station"}, "around", "fn", "Listening"}}}),
       {"Meet me at", "fn"}, 0.7F);
}

TEST_F(PageBar, ListeningOverlong) {
  std::string words;
  for (int i = 0; i < 30; ++i) words += "and then we walked on ";
  page("listening-overlong",
       frame(BarFrame{
           BarFrame::listening{{VelunorCore::BarPartial{words, "to the end"}, std::nullopt, "fn", "Listening"}}}),
       {"fn"}, 0.4F);
}

TEST_F(PageBar, Writing) {
  page("writing",
       frame(BarFrame{BarFrame::writing{{"Writing into Notes", VelunorCore::BarKeyHint{"esc", "to cancel"}}}}),
       {"Writing into Notes", "esc", "to cancel"});
}

TEST_F(PageBar, WritingDotsMoveBetweenPagesFiftyMillisecondsApart) {
  const auto writing = frame(BarFrame{BarFrame::writing{{"Writing into Notes", std::nullopt}}});
  page("writing-first", writing, {"Writing into Notes"});
  auto& window = bar_->host().content();
  // The dots are the page's only translucent drawings.
  const auto opacities = [&] {
    const std::string markup = VelunorPlatform::Views::renderPage(window, {});
    static const std::regex opacity("opacity:([0-9.]+);");
    std::vector<std::string> found;
    for (auto at = std::sregex_iterator(markup.begin(), markup.end(), opacity); at != std::sregex_iterator(); ++at) {
      found.push_back((*at)[1]);
    }
    return found;
  };
  const auto first = opacities();
  ASSERT_EQ(first.size(), 3u);
  clock_.advance(std::chrono::milliseconds(50));
  while (queue_.poll() > 0) {
  }
  Testing::checkPage(window, "writing-50ms-later", {bar_->panel().frame().width, bar_->panel().frame().height},
                     {"Writing into Notes"}, &symbols_);
  EXPECT_NE(opacities(), first);
}

TEST_F(PageBar, PreviewWithWording) {
  page("preview-wording",
       frame(BarFrame{BarFrame::previewing{{"Dear team,", "hi all", VelunorCore::BarKeyHint{"esc", "to keep"}}}}),
       {"Dear team,", "esc", "to keep"});
}

TEST_F(PageBar, PreviewWithoutWording) {
  page("preview", frame(BarFrame{BarFrame::previewing{{std::nullopt, "hi all", std::nullopt}}}), {"hi all"});
}

TEST_F(PageBar, NoticeWithAction) {
  page("notice-action",
       frame(BarFrame{
           BarFrame::notice{{"bar.notice.mic", "Microphone access is off", "Allow it in Settings",
                             VelunorCore::BarNoticeSymbol::warning, VelunorCore::BarNoticeTone::neutral,
                             control("Open Settings", BarIntent{BarIntent::openMicrophoneSettings{}}), std::nullopt}}}),
       {"Open Settings"});
}

TEST_F(PageBar, NoticeWithRetry) {
  page("notice-retry",
       frame(BarFrame{
           BarFrame::notice{{"bar.notice.quiet", "We heard nothing", std::nullopt,
                             VelunorCore::BarNoticeSymbol::warning, VelunorCore::BarNoticeTone::neutral, std::nullopt,
                             VelunorCore::BarRetry{"Hold again", "fn", "Hold fn to try again"}}}}),
       {"We heard nothing", "Hold again", "fn"});
}

TEST_F(PageBar, NoticeLost) {
  page("notice-lost",
       frame(BarFrame{BarFrame::notice{{"bar.notice.lost", "The microphone went away", std::nullopt,
                                        VelunorCore::BarNoticeSymbol::microphoneOff, VelunorCore::BarNoticeTone::lost,
                                        std::nullopt, std::nullopt}}}),
       {"The microphone went away"});
}

TEST_F(PageBar, Refusal) {
  page("refusal",
       frame(BarFrame{BarFrame::refusal{
           {"Dictation is off in this app", "Passwords", control("Settings", BarIntent{BarIntent::appSettings{}})}}}),
       {"Dictation is off in this app", "Settings", "Passwords"});
}

TEST_F(PageBar, Clipboard) {
  page("clipboard", frame(BarFrame{BarFrame::clipboard{{"Your words are on the clipboard", "Paste with cmd V"}}}),
       {"Your words are on the clipboard", "Paste with cmd V"});
}

TEST_F(PageBar, Template) {
  page("template",
       frame(BarFrame{BarFrame::template_{{"Template applied",
                                           {"Email to a colleague", "Greeting and sign-off added"},
                                           VelunorCore::BarTemplateLead::inserted,
                                           {control("Undo", BarIntent{BarIntent::switchTemplate{}}),
                                            control("Copy plain", BarIntent{BarIntent::copyTemplateAlternative{}}),
                                            control("Keep", BarIntent{BarIntent::learningKeep{}})}}}}),
       {"Template applied", "Undo", "Copy plain", "Keep"});
}

TEST_F(PageBar, TemplateNote) {
  page("template-note", frame(BarFrame{BarFrame::templateNote{{"Templates are paused for this app"}}}),
       {"Templates are paused for this app"});
}

TEST_F(PageBar, Recovery) {
  page("recovery",
       Testing::barState(BarFrame{BarFrame::dormant{"Ready"}}, VelunorCore::BarEdge::top, Testing::recovery()),
       {"Your last words were kept.", "Copy", "Dismiss"});
}

TEST_F(PageBar, TallTemplate) {
  std::vector<std::string> details;
  for (int i = 0; i < 5; ++i)
    details.push_back("A longer detail line that wraps over the width of the bar, number " + std::to_string(i));
  page("template-tall",
       frame(BarFrame{BarFrame::template_{{"Template applied",
                                           details,
                                           VelunorCore::BarTemplateLead::copyOnly,
                                           {control("Undo", BarIntent{BarIntent::switchTemplate{}})}}}}),
       {"Template applied", "Undo"});
  EXPECT_GT(bar_->panel().frame().height, 112);
}

}  // namespace
}  // namespace VelunorPresentation::bar_page_test
