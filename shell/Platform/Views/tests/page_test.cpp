#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPlatform/Views/Render/html_renderer.hpp"
#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"
#include "page_writer.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform::Views {
namespace {

TEST(EscapeXml, NoTextBecomesMarkup) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      {"a & b", "a &amp; b"},
      {"]]>", "]]&gt;"},
      {"\"'", "&quot;&apos;"},
      {"a\x01z", "a\xEF\xBF\xBDz"},
      {"tab\tand\nline", "tab\tand\nline"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"\xFF!", "\xEF\xBF\xBD!"},
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},  // U+FFFE
      {"\xED\xA0\x80", "\xEF\xBF\xBD"},  // a lone surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD"},      // an overlong slash
      {"\xE2\x82", "\xEF\xBF\xBD"},      // cut short
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(escapeXml(input), expected) << input;
}

class PageTest : public ::testing::Test, protected Testing::ViewsFixture {};

// Every node kind in one window, with texts that try to become markup.
Node everyKind(const std::vector<std::string>& hostile, const std::shared_ptr<HostedTextView>& hosted) {
  std::vector<Node> texts;
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    texts.push_back(text(hostile[i]).accessibilityIdentifier("hostile " + std::to_string(i)));
  }
  Shape path;
  path.kind = Shape::Kind::path;
  path.pathSize = {20, 20};
  using Op = PathElement::Op;
  path.path = {{Op::move, {2, 2}, {}, 0, 0, 0, false},
               {Op::line, {18, 2}, {}, 0, 0, 0, false},
               {Op::arc, {10, 10}, {}, 8, 0, 180, false},
               {Op::close, {}, {}, 0, 0, 0, false},
               {Op::roundedRect, {4, 4}, {12, 12}, 3, 0, 0, false},
               {Op::ellipse, {6, 6}, {8, 8}, 0, 0, 0, false}};
  Shape ellipse;
  ellipse.kind = Shape::Kind::ellipse;
  ShapePaint dashed{ShapePaint::Mode::stroke, Foreground{HierarchicalLevel::secondary},
                    StrokeStyle{2, LineCap::round, LineJoin::round, 4, {3, 2}}};
  ShapePaint inside{ShapePaint::Mode::strokeInside, Foreground{Color{0.9, 0.2, 0.2, 1}},
                    StrokeStyle{3, LineCap::butt, LineJoin::miter, 10, {}}};
  ShapePaint gradientFill{
      ShapePaint::Mode::fill, LinearGradient{{{Color{1, 0, 0, 1}, 0}, {Color{0, 0, 1, 1}, 1}}, {0, 0}, {1, 1}}, {}};
  Shape fourRadii = roundedRectangle(4);
  fourRadii.radii = std::array<double, 4>{2, 8, 2, 8};
  Modifiers::Frame flexible;
  flexible.maxWidth = std::numeric_limits<double>::infinity();
  flexible.minHeight = 10;

  Node body = vstack(
      {vstack(std::move(texts), Alignment::leading, 4),
       hstack({text({TextRun{"bold ", Color{0.1, 0.4, 0.9, 1}, FontWeight::bold, "", 0, nullptr},
                     TextRun{"", {}, {}, "mic", -2, nullptr}, TextRun{" runs", {}, FontWeight::light, "", 0, nullptr},
                     TextRun{"",
                             {},
                             {},
                             "",
                             -4,
                             std::make_shared<const Node>(
                                 renderedPicture(text("cap").padding(2).background(shape(roundedRectangle(4))), 2))}}),
               symbolImage("checkmark"), symbolImage("no such symbol"), spacer(8), divider(),
               picture(text("picture"), 0.5)},
              Alignment::firstTextBaseline),
       zstack({shape(capsule(), dashed).frame(60, 20), text("over")}),
       hstack({shape(Shape{}, {}).frame(20, 20), shape(roundedRectangle(5), inside).frame(30, 20),
               shape(fourRadii, gradientFill).frame(30, 20), shape(circle()).frame(20, 20),
               shape(ellipse, dashed).frame(30, 20), shape(path, dashed).frame(20, 20),
               colorFill(Color{0.2, 0.7, 0.3, 1}).frame(20, 20),
               gradient(LinearGradient{{{Color{1, 1, 0, 1}, 0}, {Color{0, 1, 1, 0.5}, 1}}, {0, 0.5}, {1, 0.5}})
                   .frame(30, 20),
               spinner()}),
       flow(10, {button("One", [] {}).buttonStyle(ButtonStyleKind::borderedProminent).accessibilityIdentifier("one"),
                 button("Two", [] {}).buttonStyle(ButtonStyleKind::bordered),
                 button("Three", [] {}).buttonStyle(ButtonStyleKind::plain).disabled(true),
                 button(text("Custom"), [] {})
                     .buttonStyle(CustomButtonStyle{[](const Node& label, bool, bool) {
                       return Node(label).padding(4).background(shape(roundedRectangle(4)).opacity(0.2));
                     }})
                     .accessibilityIdentifier("custom")}),
       toggle(text("Switch"), true, [](bool) {}).accessibilityIdentifier("switch"),
       toggle(
           text("Check"), false, [](bool) {}, ToggleStyle::checkbox),
       picker(text("Segments"), "a", {{"a", text("A")}, {"b", text("B")}}, [](const std::string&) {})
           .accessibilityIdentifier("segments"),
       picker(
           text("Pop-up"), "b", {{"a", text("A")}, {"b", text("B")}}, [](const std::string&) {}, PickerStyle::popUp),
       menu(text("Menu"), {button("Entry", [] {}), divider()}).accessibilityIdentifier("menu"),
       textField(
           "Prompt <here>", hostile.front(), [](const std::string&) {}, ContentType::emailAddress)
           .accessibilityIdentifier("field"),
       textEditor(std::string("editor & text")).flexibleFrame(flexible), hostedTextView(hosted).frame(120, 30),
       scrollView({text("scrolled").id("end")}, "end").frame({}, 30),
       firstThatFits({text("wide alternative"), text("narrow")}),
       sidebarList(
           {SidebarSection{"Section",
                           {SidebarItem{"home", "Home", "chart.bar", "3"}, SidebarItem{"other", "Other", "", {}}}}},
           "home", [](const std::string&) {}),
       timeline({std::chrono::milliseconds(100)},
                [](double date) { return text("t=" + std::to_string(static_cast<long long>(date))); }),
       text("Modified")
           .font(Font{15, FontWeight::semibold, false, "Registered"})
           .foreground(HierarchicalLevel::tertiary)
           .tracking(1)
           .lineSpacing(2)
           .lineLimit(1)
           .truncation(Truncation::tail)
           .multilineAlignment(TextAlignment::center)
           .monospacedDigits()
           .padding(EdgeInsets{1, 2, 3, 4})
           .shadow(Color{0, 0, 0, 0.3}, 2, 0, 1)
           .overlay(text("!"), Alignment::topTrailing)
           .clipShape(capsule())
           .accessibilityHint("a hint")
           .accessibilityValue("a value")
           .accessibilityTraits({AccessibilityTrait::header})
           .accessibilityIdentifier("modified")},
      Alignment::leading, 8);
  return confirmationDialog(
      sheet(std::move(body).padding(12), text("sheet content"), [] {}), "Really?", true,
      {DialogAction{"Delete", ButtonRole::destructive, [] {}}, DialogAction{"Cancel", ButtonRole::cancel, [] {}}},
      "It cannot be undone.", [] {});
}

TEST_F(PageTest, AWindowOfEveryKindIsWellFormedAndShowsHostileTextsVerbatim) {
  const std::vector<std::string> hostile = {"<b>x</b>",
                                            "a & b",
                                            "]]>",
                                            "control \x01 here",
                                            "emoji \xF0\x9F\x8E\x99",
                                            "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB9\xD8\xA7\xD9\x84\xD9\x85"};
  auto hosted = std::make_shared<HostedTextView>();
  hosted->setString("hosted </textarea> text");
  open([&] { return everyKind(hostile, hosted); });
  PageOptions options;
  options.contentSize = {520, 900};
  options.fonts = {{"Registered", "file:///nonexistent/registered.ttf"}};
  const DrawnSymbols symbols;
  options.symbols = &symbols;
  std::vector<std::string> identifiers;
  Testing::collectIdentifiers(accessibilityTree(window_->root()), identifiers);
  EXPECT_EQ(identifiers.size(), 13u);
  std::vector<std::string> shown = hostile;
  shown[3] = "control \xEF\xBF\xBD here";
  shown.push_back("hosted </textarea> text");
  const auto page = Testing::writePage(*window_, "every-kind", options, identifiers, shown);
  EXPECT_EQ(Testing::parsePage(page), 0) << page;
}

}  // namespace
}  // namespace VelunorPlatform::Views

namespace VelunorPlatform::Views {
namespace {

class ArcPageTest : public ::testing::Test, protected Testing::ViewsFixture {};

// The large-arc flag follows the turn in the arc's own direction, also when
// that turn passes the half-turn angle.
TEST_F(ArcPageTest, TheLargeArcFlagFollowsTheTurnInItsDirection) {
  struct Case {
    double from, to;
    bool clockwise;
    std::string command;
  };
  const std::vector<Case> cases = {
      {-170, 60, true, "A5 5 0 0 0 "},   // 130 degrees back through 180
      {-170, 60, false, "A5 5 0 1 1 "},  // 230 degrees forward
      {180, 0, false, "A5 5 0 0 1 "},    // a half turn
      {225, 315, false, "A5 5 0 0 1 "},
  };
  for (const Case& c : cases) {
    Shape path;
    path.kind = Shape::Kind::path;
    path.pathSize = {20, 20};
    path.path = {{PathElement::Op::move, {0, 0}, {}, 0, 0, 0, false},
                 {PathElement::Op::arc, {10, 10}, {}, 5, c.from, c.to, c.clockwise}};
    open([&] { return shape(path, ShapePaint{ShapePaint::Mode::stroke, Foreground{HierarchicalLevel::primary}, {}}); });
    EXPECT_NE(renderPage(*window_, {}).find(c.command), std::string::npos)
        << c.from << " " << c.to << " " << c.clockwise;
  }
}

}  // namespace
}  // namespace VelunorPlatform::Views

namespace VelunorPlatform::Views {
namespace {

class SymbolPageTest : public ::testing::Test, protected Testing::ViewsFixture {};

// Every symbol the desktop knows, each labelled with its name, on one page
// that the strict parse (and the browser run) checks.
TEST_F(SymbolPageTest, EverySymbolDrawsOnAWellFormedPage) {
  std::vector<Node> tiles;
  std::vector<std::string> names;
  for (const std::string_view name : DrawnSymbols::names()) {
    names.emplace_back(name);
    tiles.push_back(vstack({symbolImage(std::string(name)).font(Font{24, FontWeight::regular, false, {}}),
                            text(std::string(name)).font(Font{9, FontWeight::regular, false, {}})},
                           Alignment::center, 4)
                        .frame(96, 56)
                        .accessibilityIdentifier(std::string(name)));
  }
  open([&] { return flow(8, std::move(tiles)).padding(12); });
  const DrawnSymbols symbols;
  PageOptions options;
  options.contentSize = {560, 500};
  options.symbols = &symbols;
  const std::string page = renderPage(*window_, options);
  std::size_t drawn = 0;
  for (std::size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) ++drawn;
  EXPECT_EQ(drawn, names.size());
  const auto written = Testing::writePage(*window_, "every-symbol", options, names, names);
  EXPECT_EQ(Testing::parsePage(written), 0) << written;
}

class RendererTest : public ::testing::Test, protected Testing::ViewsFixture {};

TEST_F(RendererTest, KindsAndModifiersReachThePage) {
  Shape uneven = roundedRectangle(0);
  uneven.radii = std::array<double, 4>{4, 4, 3.5, 3.5};
  const LinearGradient fade{{{Color{0, 0, 0, 1}, 0}, {Color{0, 0, 0, 0}, 1}}, {0, 0}, {0, 1}};
  struct Case {
    const char* name;
    Node node;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  };
  // U+1F600 takes the first two units.
  const auto highlighted = std::make_shared<HostedTextView>(TextSystem::layoutManager);
  highlighted->setString(
      "\xF0\x9F\x98\x80"
      "abc");
  highlighted->layoutManager()->addTemporaryBackground(Color{1, 0, 0, 1}, {2, 2});
  const std::vector<Case> cases = {
      {"a password field hides its text",
       textField("Password", std::string("s3cret"), {}, ContentType::password),
       {"type=\"password\""},
       {"type=\"text\""}},
      {"an email field", textField("Email", std::string(), {}, ContentType::emailAddress), {"type=\"email\""}, {}},
      {"a header is a heading",
       text("Title").accessibilityTraits({AccessibilityTrait::header}),
       {"role=\"heading\""},
       {}},
      {"a switch is a switch", toggle(text("Sound"), true, [](bool) {}), {"role=\"switch\"", "class=\"b switch\""}, {}},
      {"a checkbox is a checkbox",
       toggle(
           text("Sound"), true, [](bool) {}, ToggleStyle::checkbox),
       {"role=\"checkbox\""},
       {"class=\"b switch\""}},
      {"four radii round each corner", shape(uneven), {"border-radius:4px 4px 3.5px 3.5px"}, {}},
      {"continuous corners draw circular", shape(roundedRectangle(6, CornerStyle::continuous)), {"rx=\"6\""}, {}},
      {"a gradient mask", text("fading").mask(gradient(fade)), {"mask-image:linear-gradient("}, {}},
      {"two gradients keep their own ids",
       hstack({shape(capsule(), ShapePaint{ShapePaint::Mode::fill, fade, {}}),
               shape(circle(), ShapePaint{ShapePaint::Mode::fill, fade, {}})}),
       {"id=\"g1\"", "id=\"g2\"", "url(#g2)"},
       {}},
      {"a font name stays one string",
       text("x").font(Font{12, FontWeight::regular, false, "Face\" onload=\"x"}),
       {"font-family:&quot;Face\\&quot; onload=\\&quot;x&quot;,sans-serif"},
       {}},
      {"a tint colours a prominent button",
       button("Go", [] {}).buttonStyle(ButtonStyleKind::borderedProminent).tint(Color{1, 0, 0, 1}),
       {"--tint:rgba(255,0,0,1)", "background:var(--tint,#0a64d8)"},
       {}},
      {"a small control is drawn smaller", button("Go", [] {}).controlSize(ControlSize::small), {"font-size:11px"}, {}},
      {"a disabled subtree",
       vstack({button("Go", [] {}).accessibilityIdentifier("go")}).disabled(true),
       {"data-id=\"go\"", "aria-disabled=\"true\"", "disabled=\"disabled\""},
       {}},
      // The window is 480 by 320 points; a line of 13-point text 15.6 high.
      {"a frame is placed in the window and places its content",
       text("x").frame(80, 20, Alignment::leading),
       {"left:200px;top:150px;width:80px;height:20px;", "left:0px;top:2.2px;width:7.8px;height:15.6px;"},
       {}},
      {"an open frame takes the stack's room, its background with it",
       hstack({text("x")
                   .flexibleFrame(Modifiers::Frame{
                       {}, {}, {}, std::numeric_limits<double>::infinity(), {}, {}, Alignment::trailing})
                   .background(colorFill(Color{1, 1, 1, 1}))}),
       {"left:0px;top:152.2px;width:480px;height:15.6px;", "background:rgba(255,255,255,1)",
        "left:472.2px;top:0px;width:7.8px"},
       {}},
      {"a scroll view shows its target",
       scrollView({text("a"), text("b").id("last")}, "last"),
       {"data-scroll-target=\"true\""},
       {}},
      {"a scroll view shows its end", scrollView({text("a")}, "bottom"), {"data-scroll=\"bottom\""}, {}},
      {"a destructive action is red",
       confirmationDialog(text("base"), "Delete?", true, {DialogAction{"Delete", ButtonRole::destructive, [] {}}}, "",
                          [] {}),
       {"color:rgba(255,59,48,1)"},
       {}},
      {"a hidden element is hidden", text("x").accessibilityHidden(), {"aria-hidden=\"true\""}, {}},
      {"a text view draws its temporary backgrounds behind their characters, counted in UTF-16 units",
       hostedTextView(highlighted),
       {"\xF0\x9F\x98\x80<span style=\"background:rgba(255,0,0,1)\">ab</span>c", "contenteditable=\"true\""},
       {"<textarea"}},
      {"a text view without them is a text area",
       hostedTextView(std::make_shared<HostedTextView>(TextSystem::layoutManager)),
       {"<textarea"},
       {"contenteditable"}},
  };
  for (const Case& c : cases) {
    open([&] { return c.node; });
    const std::string page = renderPage(*window_, {});
    for (const std::string& part : c.shown) EXPECT_NE(page.find(part), std::string::npos) << c.name << ": " << part;
    for (const std::string& part : c.absent) EXPECT_EQ(page.find(part), std::string::npos) << c.name << ": " << part;
  }
}

}  // namespace
}  // namespace VelunorPlatform::Views
