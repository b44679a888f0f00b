#include "VelunorPresentation/sign_in_views.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPresentation/glyph_shape.hpp"
#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"
#include "setup_pages.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Drawing::bordered;
using Drawing::filled;
using Drawing::rectangle;
using Drawing::wrap;
using SetupPages::announcingNotice;
using SetupPages::characters;
using SetupPages::clearSurface;
using SetupPages::converted;
using SetupPages::noticeCard;
using SetupPages::sending;
using VelunorCore::SetupScreenIntent;
using VelunorCore::SetupSignInScreen;
using Views::Alignment;
using Views::EdgeInsets;

constexpr GlyphTile::Size tileSize{44, 14, 18, 1.6};

Node header(const VelunorCore::SignInPage& page) {
  return SetupHeader{std::nullopt, page.heading, {}, page.body}.body();
}

// The notice takes no place in the column when there is none.
void addNotice(std::vector<Node>& content, const std::shared_ptr<SetupSection>& section,
               const VelunorCore::SignInPage& page) {
  if (page.notice) content.push_back(SignInNotice{section, page}.body());
}

Node scaffold(std::vector<Node> content, const std::shared_ptr<SetupSection>& section,
              const VelunorCore::SignInPage& page) {
  return SetupScaffold{std::move(content), SignInFooter{section, page}.body()}.body();
}

// A rounded well behind a field, its rim in the brand colour while focused.
Node fieldWell(Node field, bool focused) {
  return std::move(field)
      .background(filled(Views::roundedRectangle(10), SetupStyle::cardFill))
      .overlay(bordered(Views::roundedRectangle(10), focused ? Tokens::Brand::drape : SetupStyle::cardLine,
                        focused ? 1.5 : 1));
}

}  // namespace

Node SignInView::body() const {
  Node shown = [&]() -> Node {
    switch (page.screen) {
      case SetupSignInScreen::welcome:
        return WelcomeView{section, page}.body();
      case SetupSignInScreen::emailEntry:
        return EmailEntryView{section, page}.body();
      case SetupSignInScreen::code:
        return EmailCodeView{section, page}.body();
      case SetupSignInScreen::enrolling:
        return EnrollingView{section, page}.body();
      case SetupSignInScreen::approval:
        return ApprovalView{section, page}.body();
      case SetupSignInScreen::signedOut:
        return SignedOutView{section, page}.body();
      case SetupSignInScreen::starting:
      case SetupSignInScreen::signedIn:
        break;
    }
    return clearSurface();
  }();
  // Each sub-screen is a view of its own: one coming back starts afresh.
  const auto index = static_cast<int>(page.screen);
  return announcingNotice(wrap(std::move(shown).id("screen" + std::to_string(index))), page.notice, announcer);
}

Node WelcomeView::body() const {
  std::vector<Node> content{GlyphTile{GlyphSymbol::wave, true, tileSize}.body(), header(page)};
  addNotice(content, section, page);
  std::vector<Node> choices;
  for (const auto& control : page.controls) {
    choices.push_back(
        SetupButton<SetupAction>{setupControl(control), true, false, std::nullopt, sending(section)}.body().id(
            control.id));
  }
  content.push_back(Views::vstack(std::move(choices), Alignment::center, 8));

  std::vector<Node> foot;
  if (page.terms)
    foot.push_back(Views::text(*page.terms).font(Tokens::Typography::system12).foreground(Tokens::Brand::slate));
  if (page.privacyNotice) {
    foot.push_back(
        SetupButton<SetupAction>{setupControl(*page.privacyNotice), false, true, std::nullopt, sending(section)}
            .body());
  }
  foot.push_back(Views::spacer());
  return SetupScaffold{std::move(content), Views::hstack(std::move(foot), Alignment::center, 6)}.body();
}

Node EmailEntryView::body() const {
  return Views::dynamic([section = section, page = page](Views::BuildContext& context) {
    const auto echo = context.state<std::optional<std::string>>("echo", std::nullopt);
    const auto focused = context.state<bool>("focused", false);
    std::vector<Node> content{header(page)};
    if (const auto& address = page.address) {
      const std::string shown = echo.get().value_or(address->text);
      Views::Modifiers::Frame width;
      width.maxWidth = 440;
      width.height = 44;
      Node field = Views::textField(
                       address->placeholder, shown,
                       [section, echo, core = address->text](const std::string& value) {
                         if (value == echo.get().value_or(core)) return;
                         echo.set(value);
                         section->store->send(SetupScreenIntent{SetupScreenIntent::address{value}});
                       },
                       Views::ContentType::emailAddress)
                       .textFieldStyle(Views::TextFieldStyle::plain)
                       .font(SetupStyle::subtitle)
                       .foreground(Tokens::Brand::ink)
                       .multilineAlignment(Views::TextAlignment::leading)
                       .padding(EdgeInsets{0, 14, 0, 14})
                       .flexibleFrame(width);
      content.push_back(
          fieldWell(std::move(field), focused.get())
              .disabled(!address->enabled)
              .focused(focused.get(), [focused](bool on) { focused.set(on); })
              .onSubmit([section] { section->store->send(SetupScreenIntent{SetupScreenIntent::submitAddress{}}); })
              .accessibilityIdentifier("setup.signIn.address")
              .accessibilityLabel(address->label));
    }
    addNotice(content, section, page);
    return scaffold(std::move(content), section, page).onAppear([focused] { focused.set(true); });
  });
}

Node SignedOutView::body() const {
  std::vector<Node> content{header(page)};
  addNotice(content, section, page);
  return scaffold(std::move(content), section, page);
}

Node SignInNotice::body() const {
  if (auto card = noticeCard(section, page.notice)) return std::move(*card);
  return Views::vstack({});
}

Node SignInFooter::body() const {
  return SetupFooter<SetupAction>{
      .dots = std::nullopt, .leading = {}, .controls = converted(page.controls), .perform = sending(section)}
      .body();
}

Node EmailCodeView::body() const {
  std::vector<Node> content{header(page)};
  if (page.code) content.push_back(CodeEntry{section, *page.code}.body());
  addNotice(content, section, page);
  return scaffold(std::move(content), section, page);
}

Node CodeEntry::body() const {
  return Views::dynamic([section = section, field = field](Views::BuildContext& context) {
    const auto typed = context.state<std::optional<std::string>>("typed", std::nullopt);
    const auto focused = context.state<bool>("focused", false);
    Node hidden = Views::textField(
                      {}, typed.get().value_or(field.digits),
                      [section, typed, digits = field.digits](const std::string& value) {
                        if (value == typed.get().value_or(digits)) return;
                        typed.set(value);
                        section->store->send(SetupScreenIntent{SetupScreenIntent::code{value}});
                      },
                      // A hint for a backend that can offer a code received by mail.
                      Views::ContentType::oneTimeCode)
                      .foreground(Tokens::Colours::clear)
                      .tint(Tokens::Colours::clear)
                      .frame(28, std::nullopt)
                      .padding(EdgeInsets{0, 4, 0, 0})
                      .disabled(!field.enabled)
                      .focused(focused.get(), [focused](bool on) { focused.set(on); })
                      .accessibilityIdentifier("setup.signIn.code")
                      .accessibilityLabel(field.label);
    std::optional<int> next;
    if (field.enabled) next = static_cast<int>(characters(field.digits).size());
    // The boxes are a picture of the field: a tap anywhere on them gives the
    // field the caret, and assistive technology meets the field alone.
    Node boxes = Views::button(CodeBoxes{field.digits, static_cast<int>(field.length), next}.body(),
                               [focused] { focused.set(true); })
                     .buttonStyle(Views::ButtonStyleKind::plain)
                     .contentShape(rectangle())
                     .accessibilityIdentifier("setup.signIn.codeBoxes")
                     .accessibilityHidden();
    return Views::zstack({std::move(hidden), std::move(boxes)}, Alignment::leading)
        .fixedSize()
        .onAppear([focused] { focused.set(true); })
        .onChange<bool>(field.enabled,
                        [focused](const bool&, const bool& enabled) {
                          // The caret comes back once the core takes digits again.
                          if (enabled) focused.set(true);
                        })
        .onChange<std::string>(field.digits, [typed](const std::string&, const std::string& digits) {
          // Emptied by the core: the next keystroke starts a new text.
          if (digits.empty()) typed.set(std::nullopt);
        });
  });
}

Node CodeBoxes::body() const {
  const auto shown = characters(digits);
  std::vector<Node> row;
  for (int i = 0; i < length; ++i) {
    const bool marked = next == i;
    const auto index = static_cast<std::size_t>(i);
    row.push_back(Views::text(index < shown.size() ? shown[index] : std::string{})
                      .font(SetupStyle::heading)
                      .foreground(Tokens::Brand::ink)
                      .frame(48, 56)
                      .background(filled(Views::roundedRectangle(10), SetupStyle::cardFill))
                      .overlay(bordered(Views::roundedRectangle(10),
                                        marked ? Tokens::Brand::drape : SetupStyle::cardLine, marked ? 1.5 : 1))
                      .id(std::to_string(i)));
  }
  return Views::hstack(std::move(row), Alignment::center, 8);
}

Node EnrollingView::body() const {
  std::vector<Node> content;
  if (!page.heading.empty()) content.push_back(header(page));
  if (page.spinner) content.push_back(Views::spinner().controlSize(Views::ControlSize::regular));
  addNotice(content, section, page);
  return scaffold(std::move(content), section, page);
}

Node ApprovalView::body() const {
  std::vector<Node> content{GlyphTile{GlyphSymbol::laptop, false, tileSize}.body(), header(page)};
  addNotice(content, section, page);
  return scaffold(std::move(content), section, page);
}

}  // namespace VelunorPresentation
