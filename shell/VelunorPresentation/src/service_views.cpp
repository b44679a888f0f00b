#include "VelunorPresentation/service_views.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "VelunorCore/generated/settings_screen_objects.hpp"
#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_control.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"
#include "service_window.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Drawing::bordered;
using Drawing::filled;
using Drawing::maxWidth;
using Drawing::rectangle;
using VelunorCore::UpdateWindowIntent;
using Views::Alignment;
using Views::EdgeInsets;

constexpr double markSide = 56;
constexpr double markRadius = 14;

}  // namespace

Node ServiceMark::body() const {
  return Views::zstack({filled(Views::roundedRectangle(markRadius), SetupStyle::brandFill),
                        bordered(Views::roundedRectangle(markRadius), SetupStyle::brandLine, 1),
                        Views::symbolImage("arrow.down")
                            .font(Tokens::Typography::system24light)
                            .foreground(SetupStyle::brandAccent)},
                       Alignment::center)
      .frame(markSide, markSide)
      .accessibilityHidden();
}

Node UpdateView::body() const {
  // Read through the section so that the window follows the store.
  const VelunorCore::UpdateWindowState state =
      settings ? settings->state().update : VelunorCore::updateWindowWithoutCore(version);

  std::vector<Node> sentences;
  // The core may repeat a sentence; each is its own text, named by it.
  for (const auto& sentence : state.sentences) sentences.push_back(ServiceWindow::sentence(sentence).id(sentence));
  return ServiceWindow::column<UpdateWindowIntent>(
             state.heading, Views::vstack(std::move(sentences), Alignment::center, 4), state.controls, perform)
      .onChange<std::optional<std::string>>(
          state.announcement, [announcer = announcer](const auto&, const std::optional<std::string>& now) {
            if (announcer && now) announcer->postAnnouncement(*now);
          });
}

Node ServiceBannerView::body() const {
  const std::string sentence = state.bannerSentence.value_or(std::string{});
  std::vector<Node> row{
      Views::symbolImage("exclamationmark.triangle").font(Tokens::Typography::system12).accessibilityHidden(),
      Views::text(sentence).font(Tokens::Typography::system12Point5),
      Views::spacer(0),
  };
  if (state.bannerControl) {
    // The look is the same whatever role the core gives the control.
    row.push_back(Views::button(state.bannerControl->title,
                                [perform = perform, intent = state.bannerControl->intent] {
                                  if (perform) perform(intent);
                                })
                      .controlSize(Views::ControlSize::small)
                      .accessibilityIdentifier(state.bannerControl->id));
  }
  return Views::hstack(std::move(row), Alignment::center, 9)
      .foreground(BannerStyle::ink)
      .padding(EdgeInsets{9, 16, 9, 16})
      .flexibleFrame(maxWidth(Alignment::leading))
      .background(Views::colorFill(BannerStyle::fill))
      .overlay(filled(rectangle(), BannerStyle::line).frame(std::nullopt, 1), Alignment::bottom)
      .accessibilityChildren(Views::AccessibilityChildren::contain)
      .accessibilityIdentifier("banner")
      // Posted on each coming into view; a new sentence while the strip
      // stays says nothing.
      .onAppear([announcer = announcer, sentence] {
        if (announcer) announcer->postAnnouncement(sentence);
      });
}

}  // namespace VelunorPresentation
