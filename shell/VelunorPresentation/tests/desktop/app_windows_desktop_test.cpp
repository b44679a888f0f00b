#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPlatform/Views/Gtk/gtk_windows.hpp"
#include "VelunorPlatform/Views/Gtk/view_host.hpp"
#include "VelunorPlatform/Views/Hosting/hosting_view.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPlatform/Views/Render/html_renderer.hpp"
#include "app_windows_fixture.hpp"
#include "every_window_screens.hpp"
#include "completion_screens.hpp"
#include "gtk_host_fixture.hpp"
#include "kit_intent.hpp"
#include "content_panes.hpp"
#include "library_panes.hpp"
#include "move_screens.hpp"
#include "setup_permission_pages.hpp"
#include "settings_screens.hpp"
#include "settings_sections.hpp"
#include "setup_screens.hpp"
#include "service_screens.hpp"
#include "shown_windows.hpp"

namespace VelunorPresentation::app_windows_desktop_test {
namespace {

namespace Linux = VelunorPlatform::Linux;

// Whether some label shows the text.
bool showsText(const std::vector<std::string>& shown, const std::string& text) {
  return std::ranges::any_of(shown, [&](const std::string& label) { return label.find(text) != std::string::npos; });
}

// The accessibility identifiers of the window's buttons and fields: each has
// a widget of its own in GTK's tree.
void controlIdentifiers(const VelunorPlatform::Views::Element& element, std::vector<std::string>& out) {
  using VelunorPlatform::Views::NodeKind;
  const auto kind = element.node.kind;
  if (element.node.modifiers.accessibilityIdentifier && (kind == NodeKind::button || kind == NodeKind::textField)) {
    out.push_back(*element.node.modifiers.accessibilityIdentifier);
  }
  for (const auto& child : element.children) controlIdentifiers(child, out);
  if (element.background) controlIdentifiers(*element.background, out);
  if (element.overlay) controlIdentifiers(*element.overlay, out);
}

// Every control and text is drawn in the box the layout gave it: none
// sticks out of its card or moves off the centre it was given.
void expectPlaced(const VelunorPlatform::Views::Gtk::ViewHost& host) {
  for (const auto& wrong : host.misplaced()) {
    ADD_FAILURE() << wrong.part << " laid at " << wrong.laid.x << "," << wrong.laid.y << " " << wrong.laid.width << "x"
                  << wrong.laid.height << ", drawn at " << wrong.drawn.x << "," << wrong.drawn.y << " "
                  << wrong.drawn.width << "x" << wrong.drawn.height;
  }
}

// The owner's windows on the session's desktop: each shown by GTK through
// the desktop's window server, on the main loop that joins the owner's
// queue and GLib.
struct OwnersWindowsOnTheDesktop : Testing::AppWindowsFixture {
  OwnersWindowsOnTheDesktop() {
    Linux::tests::useTheSessionsWindows();
    gtk_ = std::make_unique<VelunorPlatform::Views::Gtk::GtkWindows>(&symbols_);
    windows_ = gtk_.get();
  }
  ~OwnersWindowsOnTheDesktop() {
    // The windows go before the server that shows them.
    owner_.reset();
    settle();
  }

  bool runUntil(const std::function<bool()>& condition) { return Linux::tests::runLoopUntil(queue_, loop_, condition); }

  // Every window of the application opened through the owner on the held
  // screens: on the window server at its content size, drawn (not one blank
  // colour), showing its texts, which GTK's accessibility tree carries with
  // the identifiers of its controls; its picture is kept in the build tree.
  void openEach() {
    screens_.settingsScreen->publish(Testing::everyWindowsSettings());
    setupScreen_->publish(Testing::doneState(Testing::donePage()));
    make();
    const auto shown = Testing::everyWindow();
    ASSERT_EQ(shown.size(), allAppWindowKinds.size());
    std::size_t checked = 0;
    for (const auto& one : shown) {
      SCOPED_TRACE(one.name);
      owner_->open(one.destination);
      settle();
      VelunorPlatform::Window* window = owner_->window(one.kind);
      ASSERT_NE(window, nullptr);
      VelunorPlatform::Views::Gtk::ViewHost* host = gtk_->hostOf(*window);
      ASSERT_NE(host, nullptr) << "no window of views";
      ASSERT_TRUE(runUntil([&] { return host->isMapped() && Linux::tests::onScreen(*host) && host->drawCount() > 0; }));
      const auto content = window->contentRect();
      const auto facts = Linux::tests::shownFacts(*host, window->title);
      EXPECT_EQ(facts.width, static_cast<int>(std::lround(content.width)));
      EXPECT_EQ(facts.height, static_cast<int>(std::lround(content.height)));
      EXPECT_EQ(facts.title, window->title);
      const auto picture =
          Linux::tests::shownPicture(*host, window->title, Linux::tests::screenshotPath("app-" + one.name));
      EXPECT_GT(picture.colours(), 3u) << "blank";
      const auto texts = host->shownTexts();
      for (const std::string& text : one.texts) EXPECT_TRUE(showsText(texts, text)) << text;
      const auto tree = Linux::tests::ownAccessibleTree(queue_, loop_, window->title);
      ASSERT_FALSE(tree.empty()) << "no accessibility tree";
      // Kept beside the picture: what a screen reader meets in the window.
      {
        std::ofstream listing(Linux::tests::screenshotPath("app-" + one.name).replace_extension(".accessible.txt"));
        for (const auto& line : tree) {
          listing << std::string(static_cast<std::size_t>(2 * line.depth), ' ') << line.role << " | " << line.name
                  << " | " << line.description << " | " << line.text << "\n";
        }
      }
      // The window itself is announced as one, whichever window it is.
      const auto top = std::ranges::find_if(tree, [&](const auto& line) { return line.depth == 1; });
      ASSERT_NE(top, tree.end());
      EXPECT_EQ(top->role, "frame") << top->name;
      EXPECT_EQ(top->name, window->title);
      for (const std::string& text : one.texts) {
        EXPECT_TRUE(std::ranges::any_of(tree,
                                        [&](const auto& line) {
                                          return line.name.find(text) != std::string::npos ||
                                                 line.text.find(text) != std::string::npos;
                                        }))
            << "not in the accessibility tree: " << text;
      }
      std::vector<std::string> identifiers;
      controlIdentifiers(
          std::dynamic_pointer_cast<VelunorPlatform::Views::HostedContent>(window->contentView())->content().root(),
          identifiers);
      checked += identifiers.size();
      // Tests find the controls by their identifiers, which a screen reader
      // never reads out.
      for (const std::string& identifier : identifiers) {
        EXPECT_TRUE(host->hasWidgetNamed(identifier)) << "no widget carries " << identifier;
        EXPECT_FALSE(std::ranges::any_of(tree,
                                         [&](const auto& line) {
                                           return line.description.find(identifier) != std::string::npos ||
                                                  line.name.find(identifier) != std::string::npos;
                                         }))
            << "read out: " << identifier;
      }
      expectPlaced(*host);
      // Windows overlap on a desktop without a compositor: each goes before
      // the next is pictured.
      window->hide();
      ASSERT_TRUE(runUntil([&] { return !host->isMapped(); }));
    }
    EXPECT_GT(checked, 0u) << "no control carried an identifier";
  }

  // What a screen reader meets on the code page once the digits are in:
  // the code's field, named as the page names it, holding them; the boxes
  // drawn over it are a picture of the field, not a button named by them.
  void expectTheCodeReadAsItsField(VelunorPlatform::Views::Gtk::ViewHost& host, const std::string& title,
                                   VelunorCore::SignInPage page, const std::string& digits) {
    const VelunorCore::SetupScreenIntent typed{VelunorCore::SetupScreenIntent::code{digits}};
    ASSERT_TRUE(runUntil([&] { return setupSent().back() == typed; }))
        << "the field never took " << digits << ": " << [&] {
             std::string sent;
             for (const auto& intent : setupSent())
               if (const auto* code = std::get_if<VelunorCore::SetupScreenIntent::code>(&intent.value))
                 sent += " '" + code->text + "'";
               else
                 sent += " other";
             return sent;
           }();
    // The core's digits back in the boxes, as it gives them.
    page.code->digits = digits;
    const std::size_t drawn = host.drawCount();
    setupScreen_->publish(Testing::signInState(page));
    ASSERT_TRUE(runUntil([&] { return host.drawCount() > drawn; }));
    const auto tree = Linux::tests::ownAccessibleTree(queue_, loop_, title);
    ASSERT_FALSE(tree.empty()) << "no accessibility tree";
    std::string seen;
    for (const auto& line : tree) seen += " [" + line.role + " '" + line.name + "' text='" + line.text + "']";
    EXPECT_TRUE(std::ranges::any_of(tree,
                                    [&](const auto& line) {
                                      return (line.role == "text" || line.role == "entry") &&
                                             line.name == page.code->label && line.text == digits;
                                    }))
        << "no field named " << page.code->label << " holding " << digits << " in:" << seen;
    EXPECT_FALSE(std::ranges::any_of(tree,
                                     [&](const auto& line) {
                                       return line.name.find(digits) != std::string::npos && line.role != "text" &&
                                              line.role != "entry";
                                     }))
        << "the digits are read as something else than the field:" << seen;
  }

  // The setup window walked from the welcome page to its last through
  // real clicks and keys, the test answering each intent with the next page
  // as the core would.
  void walkSetup() {
    setupScreen_->publish(Testing::signInState(Testing::welcome()));
    make();
    owner_->open({WindowDestination::setup{}});
    settle();
    VelunorPlatform::Window* window = owner_->window(AppWindowKind::setup);
    ASSERT_NE(window, nullptr);
    VelunorPlatform::Views::Gtk::ViewHost* host = gtk_->hostOf(*window);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(runUntil([&] { return host->isMapped() && Linux::tests::onScreen(*host) && host->drawCount() > 0; }));
    Linux::tests::bringForward(*host, window->title);

    struct Step {
      VelunorCore::SetupScreenState page;
      std::string identifier;    // what the user clicks
      std::string typed = {};    // then types, when anything
      std::string picture = {};  // the page's picture, when one is kept
    };
    // The code page as it reads where the code comes in a notification.
    auto codePage = Testing::codeEntry("");
    codePage.heading = "Check your notifications";
    codePage.body = "A notification on this computer shows the six-digit code for ada@example.com.";
    // The key page as a PC keyboard's person meets it: keys by the names
    // its caps carry, the layout's AltGr refused with its reason.
    VelunorCore::ShortcutPage keys{};
    keys.heading = "Choose your talk key";
    keys.body = "Hold it down while you speak, let go to stop.";
    const auto key = [](std::string id, std::string title, VelunorCore::HoldKey chosen, bool selected) {
      return Testing::setupScreenControl(
          "setup.shortcut." + id, std::move(title),
          {VelunorCore::SetupScreenIntent::shortcut{{VelunorCore::SetupShortcutIntent::choose{chosen}}}},
          VelunorCore::ControlRole{VelunorCore::ControlRole::choice{selected}});
    };
    keys.keys = {key("rightControl", "right Ctrl", VelunorCore::HoldKey::rightControl, false),
                 key("rightOption", "right Alt", VelunorCore::HoldKey::rightOption, true),
                 key("rightCommand", "right Super", VelunorCore::HoldKey::rightCommand, false),
                 Testing::setupScreenControl(
                     "setup.shortcut.setYourOwn", "Set your own",
                     {VelunorCore::SetupScreenIntent::shortcut{{VelunorCore::SetupShortcutIntent::setYourOwn{}}}})};
    keys.refusal =
        "Your keyboard layout types characters with this key (AltGr, for @, \u20ac and the like), so "
        "holding it to talk would take them away.";
    keys.preview = "Hold right Ctrl to try it";
    keys.next = Testing::setupScreenControl(
        "setup.shortcut.continue", "Continue",
        {VelunorCore::SetupScreenIntent::shortcut{{VelunorCore::SetupShortcutIntent::continueSetup{}}}},
        VelunorCore::ControlRole{VelunorCore::ControlRole::primary{}});
    const std::vector<Step> steps{
        {Testing::signInState(Testing::welcome()), "setup.signIn.email"},
        {Testing::signInState(Testing::emailEntry()), "setup.signIn.address", "ada@example.com"},
        {Testing::signInState(codePage), "setup.signIn.code", "123456", "app-setup-code"},
        {Testing::professionState(Testing::professionPage()), "setup.profession.continue"},
        {Testing::microphoneState(Testing::microphonePage()), "setup.microphone.allow"},
        {Testing::setupState({VelunorCore::SetupPage::shortcut{keys}}), "setup.shortcut.continue", {}, "app-setup-key"},
        {Testing::accessibilityState(Testing::accessibilityPage()), "setup.accessibility.later"},
        {Testing::privacyState(Testing::privacyPage()), "setup.privacy.finish"},
        {Testing::doneState(Testing::donePage()), "setup.done.startUsing"},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.identifier);
      const std::size_t drawn = host->drawCount();
      setupScreen_->publish(step.page);
      // Clicked once the page's widgets are on the screen.
      ASSERT_TRUE(runUntil([&] { return host->frameOf(step.identifier).has_value() && host->drawCount() > drawn; }))
          << "not shown";
      if (!step.picture.empty()) {
        const std::size_t laid = host->drawCount();
        ASSERT_TRUE(runUntil([&] { return host->drawCount() > laid; }));
        EXPECT_GT(
            Linux::tests::shownPicture(*host, window->title, Linux::tests::screenshotPath(step.picture)).colours(), 3u);
        expectPlaced(*host);
      }
      const std::size_t before = setupSent().size();
      const auto frame = *host->frameOf(step.identifier);
      Linux::tests::clickIn(*host, window->title, frame.x + frame.width / 2, frame.y + frame.height / 2);
      if (!step.typed.empty()) {
        ASSERT_TRUE(runUntil([&] { return host->hasFocus(identityOf(step.identifier)); }))
            << "the click did not focus it";
        Linux::tests::typeText(step.typed);
        // Every key in before the next page comes: a key that came after
        // it would go to that page's field.
        ASSERT_TRUE(runUntil([&] { return host->shownText(identityOf(step.identifier)) == step.typed; }))
            << "the field shows " << host->shownText(identityOf(step.identifier)).value_or("nothing");
      }
      ASSERT_TRUE(runUntil([&] { return setupSent().size() > before; })) << "the click sent nothing";
      if (step.identifier == "setup.signIn.code")
        expectTheCodeReadAsItsField(*host, window->title, codePage, step.typed);
    }
    // The walk ends where the user starts using the application.
    EXPECT_EQ(setupSent().back(), Testing::doneIntent(VelunorCore::SetupDoneIntent::startUsing));
    const auto picture =
        Linux::tests::shownPicture(*host, window->title, Linux::tests::screenshotPath("app-setup-walked"));
    EXPECT_GT(picture.colours(), 3u);
  }

  // The dictionary's word sheet in the main window, typed into through
  // the session's keyboard: the field shows what is typed at once (the echo) and sends it;
  // a value the core keeps different leaves the typed text showing while
  // the field has the keyboard, which it keeps all along.
  void typeIntoTheWordSheet() {
    make();
    auto state = Testing::wordsState();
    state.sheet = Testing::wordSheet();
    screens_.dictionary.publish(state);
    owner_->open({WindowDestination::main{VelunorCore::MainPane::dictionary}});
    settle();
    VelunorPlatform::Window* window = owner_->window(AppWindowKind::main);
    ASSERT_NE(window, nullptr);
    VelunorPlatform::Views::Gtk::ViewHost* host = gtk_->hostOf(*window);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(runUntil([&] {
      return host->isMapped() && Linux::tests::onScreen(*host) && host->drawCount() > 0 &&
             host->frameOf("dictionary.sheet.spelling");
    }));
    const std::size_t drawn = host->drawCount();
    ASSERT_TRUE(runUntil([&] { return host->drawCount() > drawn; }));
    Linux::tests::bringForward(*host, window->title);
    const auto field = *host->frameOf("dictionary.sheet.spelling");
    Linux::tests::clickIn(*host, window->title, field.x + field.width / 2, field.y + field.height / 2);
    const std::string spelling = identityOf(AppWindowKind::main, "dictionary.sheet.spelling");
    ASSERT_TRUE(runUntil([&] { return host->hasFocus(spelling); })) << "the click did not focus the field";

    using D = VelunorCore::DictionaryIntent;
    const auto lastTyped = [&]() -> std::optional<std::string> {
      const auto sent = screens_.dictionary.sent();
      for (auto intent = sent.rbegin(); intent != sent.rend(); ++intent) {
        if (const auto* typed = std::get_if<D::editorTextChanged>(&intent->value)) return typed->text;
      }
      return std::nullopt;
    };
    Linux::tests::typeText("kubectl");
    ASSERT_TRUE(runUntil([&] { return host->shownText(spelling) == "kubectl" && lastTyped() == "kubectl"; }))
        << host->shownText(spelling).value_or("none");
    // The core catches up, then keeps a spelling of its own.
    for (const char* kept : {"kubectl", "Kubectl"}) {
      const std::size_t updates = host->updates();
      state.sheet = Testing::wordSheet(1, kept);
      screens_.dictionary.publish(state);
      ASSERT_TRUE(runUntil([&] { return host->updates() > updates; })) << kept;
      EXPECT_EQ(host->shownText(spelling), "kubectl") << kept;
      EXPECT_TRUE(host->hasFocus(spelling)) << kept;
    }
    const std::size_t echoed = host->drawCount();
    ASSERT_TRUE(runUntil([&] { return host->drawCount() > echoed; }));
    const auto picture =
        Linux::tests::shownPicture(*host, window->title, Linux::tests::screenshotPath("app-dictionary-word-sheet"));
    EXPECT_GT(picture.colours(), 3u);
  }

  // The settings window opened and updated once, drawn by GTK on the X
  // server beside written as a page: both show the pane's rows, and the
  // times each took are recorded (figures, not limits).
  void measureSettings() {
    using Clock = std::chrono::steady_clock;
    const auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    auto state = Testing::everyPane(VelunorCore::SettingsPane::general);
    screens_.settingsScreen->publish(state);
    make();
    const auto opening = Clock::now();
    owner_->open({WindowDestination::main{VelunorCore::MainPane::settings}});
    settle();
    VelunorPlatform::Window* window = owner_->window(AppWindowKind::main);
    ASSERT_NE(window, nullptr);
    VelunorPlatform::Views::Gtk::ViewHost* host = gtk_->hostOf(*window);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(runUntil([&] { return host->isMapped() && host->drawCount() > 0; }));
    const double gtkOpen = milliseconds(Clock::now() - opening);
    auto& content = std::dynamic_pointer_cast<VelunorPlatform::Views::HostedContent>(window->contentView())->content();
    VelunorPlatform::Views::PageOptions options;
    options.contentSize = {window->contentRect().width, window->contentRect().height};
    const auto writing = Clock::now();
    const std::string page = VelunorPlatform::Views::renderPage(content, options);
    const double htmlOpen = milliseconds(Clock::now() - writing);

    state.general.updates = Testing::updatesToggle();
    const std::size_t drawn = host->drawCount();
    const auto updating = Clock::now();
    screens_.settingsScreen->publish(state);
    ASSERT_TRUE(runUntil([&] { return host->drawCount() > drawn; }));
    const double gtkUpdate = milliseconds(Clock::now() - updating);
    const auto rewriting = Clock::now();
    const std::string updated = VelunorPlatform::Views::renderPage(content, options);
    const double htmlUpdate = milliseconds(Clock::now() - rewriting);

    const auto picture = Linux::tests::shownPicture(*host, window->title, Linux::tests::screenshotPath("app-settings"));
    EXPECT_GT(picture.colours(), 3u);
    expectPlaced(*host);
    EXPECT_TRUE(showsText(host->shownTexts(), "General"));
    EXPECT_NE(page.find("General"), std::string::npos);
    EXPECT_NE(updated, page) << "the update changed nothing";
    // Each pane drawn in the box its layout gave it, pictured.
    using P = VelunorCore::SettingsPane;
    const std::vector<std::pair<P, std::string>> panes{
        {P::general, "general"},       {P::profession, "profession"},      {P::shortcuts, "shortcuts"},
        {P::microphone, "microphone"}, {P::writingStyle, "writing-style"}, {P::apps, "apps"},
        {P::privacy, "privacy"}};
    for (const auto& [pane, name] : panes) {
      SCOPED_TRACE(name);
      const std::size_t before = host->drawCount();
      screens_.settingsScreen->publish(Testing::everyPane(pane));
      ASSERT_TRUE(runUntil([&] { return host->drawCount() > before; }));
      const auto shown =
          Linux::tests::shownPicture(*host, window->title, Linux::tests::screenshotPath("app-settings-" + name));
      EXPECT_GT(shown.colours(), 3u);
      expectPlaced(*host);
    }
    // Where the desktop lends no paste, the clipboard's choice is shown off
    // and closed with the sentence that says why drawn beside it.
    {
      auto unlent = Testing::everyPane(VelunorCore::SettingsPane::privacy);
      const std::string why =
          "Not available on this desktop, which lets no app paste into another. Velunor puts text in directly "
          "instead.";
      unlent.privacy.clipboard.hint = why;
      unlent.privacy.clipboard.on = false;
      unlent.privacy.clipboard.enabled = false;
      const std::size_t before = host->drawCount();
      screens_.settingsScreen->publish(unlent);
      ASSERT_TRUE(runUntil([&] { return host->drawCount() > before && showsText(host->shownTexts(), why); }))
          << "the sentence is not drawn beside the closed choice";
      EXPECT_TRUE(host->frameOf("settings.privacy.clipboard"));
      EXPECT_GT(Linux::tests::shownPicture(*host, window->title,
                                           Linux::tests::screenshotPath("app-settings-privacy-no-paste"))
                    .colours(),
                3u);
    }
    std::printf(
        "settings window: GTK open to drawn %.1f ms, update to drawn %.1f ms; page written %.1f ms, again %.1f ms\n",
        gtkOpen, gtkUpdate, htmlOpen, htmlUpdate);
    ::testing::Test::RecordProperty("gtkOpenMs", std::to_string(gtkOpen));
    ::testing::Test::RecordProperty("gtkUpdateMs", std::to_string(gtkUpdate));
    ::testing::Test::RecordProperty("pageOpenMs", std::to_string(htmlOpen));
    ::testing::Test::RecordProperty("pageUpdateMs", std::to_string(htmlUpdate));
  }

  // The key-recording sheet over the shortcuts pane of the main window,
  // pictured, its Cancel pressed by a real click.
  void recordAKey() {
    auto sheet = std::make_shared<Testing::HeldSheet>(Testing::sheetState({"fn"}, std::nullopt, true));
    screens_.settingsScreen->answers.push_back(sheet);
    auto state = Testing::everyPane(VelunorCore::SettingsPane::shortcuts);
    state.shortcuts.recording = true;
    screens_.settingsScreen->publish(state);
    make();
    owner_->open({WindowDestination::main{VelunorCore::MainPane::settings}});
    settle();
    VelunorPlatform::Window* window = owner_->window(AppWindowKind::main);
    ASSERT_NE(window, nullptr);
    VelunorPlatform::Views::Gtk::ViewHost* host = gtk_->hostOf(*window);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(
        runUntil([&] { return host->isMapped() && host->drawCount() > 0 && host->frameOf("keyRecording.cancel"); }));
    const std::size_t drawn = host->drawCount();
    ASSERT_TRUE(runUntil([&] { return host->drawCount() > drawn; }));
    EXPECT_TRUE(showsText(host->shownTexts(), "Press the key you want to hold"));
    const auto picture =
        Linux::tests::shownPicture(*host, window->title, Linux::tests::screenshotPath("app-key-recording"));
    EXPECT_GT(picture.colours(), 3u);
    expectPlaced(*host);
    // A key the layout types characters with is refused with its reason,
    // which shows whole, the way on beside it.
    const std::string reason =
        "Your keyboard layout types characters with this key (AltGr, for @, \u20ac and the like), so holding it to talk "
        "would take them away.";
    auto refused = Testing::sheetState({"right Alt"}, VelunorCore::RecordingChip{reason, true});
    refused.controls.push_back(Testing::recordingControl(
        "keyRecording.tryAnother", "Try another key", VelunorCore::KeyRecordingIntent::tryAnother,
        VelunorCore::ControlRole{VelunorCore::ControlRole::primary{}}));
    const std::size_t judged = host->drawCount();
    sheet->publish(refused);
    ASSERT_TRUE(runUntil([&] { return host->drawCount() > judged && host->frameOf("keyRecording.tryAnother"); }));
    EXPECT_TRUE(showsText(host->shownTexts(), reason)) << "the reason is not shown whole";
    EXPECT_GT(
        Linux::tests::shownPicture(*host, window->title, Linux::tests::screenshotPath("app-key-recording-refused"))
            .colours(),
        3u);
    expectPlaced(*host);
    const auto cancel = *host->frameOf("keyRecording.cancel");
    Linux::tests::clickIn(*host, window->title, cancel.x + cancel.width / 2, cancel.y + cancel.height / 2);
    ASSERT_TRUE(runUntil([&] { return !sheet->sent().empty(); })) << "the click sent nothing";
    EXPECT_EQ(sheet->sent().back(), VelunorCore::KeyRecordingIntent::cancel);
  }

  // The home page of a first week, whose line names the key to hold inside
  // its sentence: the key's name shows, and the sentence's stop after it.
  void showTheFirstWeek() {
    using namespace VelunorCore;
    auto state = Testing::homeState({HomeBody::firstWeek{
        "Nothing dictated yet",
        {HomeFirstWeekLine::keyed{{Testing::plain("Open any app, put your cursor in a text field and hold "),
                                   Testing::key("right Alt"),
                                   Testing::plain(". Your first week of numbers will show here.")}}}}});
    screens_.home.publish(state);
    make();
    owner_->open({WindowDestination::main{MainPane::home}});
    settle();
    VelunorPlatform::Window* window = owner_->window(AppWindowKind::main);
    ASSERT_NE(window, nullptr);
    VelunorPlatform::Views::Gtk::ViewHost* host = gtk_->hostOf(*window);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(runUntil([&] { return host->isMapped() && Linux::tests::onScreen(*host) && host->drawCount() > 0; }));
    const std::size_t drawn = host->drawCount();
    ASSERT_TRUE(runUntil([&] { return host->drawCount() > drawn; }));
    const auto picture =
        Linux::tests::shownPicture(*host, window->title, Linux::tests::screenshotPath("app-home-first-week"));
    EXPECT_GT(picture.colours(), 3u);
    const auto texts = host->shownTexts();
    EXPECT_TRUE(showsText(texts, "text field and hold"));
    EXPECT_TRUE(showsText(texts, "right Alt")) << "the key's name is not shown";
    EXPECT_TRUE(showsText(texts, "Your first week of numbers"));
    expectPlaced(*host);
  }

  // The identity of the element carrying the identifier in the window.
  std::string identityOf(const std::string& identifier) { return identityOf(AppWindowKind::setup, identifier); }
  std::string identityOf(AppWindowKind kind, const std::string& identifier) {
    const auto* window = owner_->window(kind);
    const auto hosted = std::dynamic_pointer_cast<VelunorPlatform::Views::HostedContent>(window->contentView());
    return VelunorPlatform::Views::Probe(queue_, hosted->content()).find(identifier).identity;
  }

  VelunorPlatform::DrawnSymbols symbols_;
  std::unique_ptr<VelunorPlatform::Views::Gtk::GtkWindows> gtk_;
  Linux::MainLoop loop_{queue_};
};

TEST(AppWindowsOnTheDesktop, EachWindowShowsOnTheWindowServerAtItsSizeWithItsTexts) {
  OwnersWindowsOnTheDesktop().openEach();
}

TEST(AppWindowsOnTheDesktop, RealClicksAndKeysWalkTheSetupWindowToItsLastPage) {
  OwnersWindowsOnTheDesktop().walkSetup();
}

TEST(AppWindowsOnTheDesktop, TheSettingsWindowOpensAndUpdatesInBothRenderersWithTheirTimesRecorded) {
  OwnersWindowsOnTheDesktop().measureSettings();
}

TEST(AppWindowsOnTheDesktop, TheKeyRecordingSheetShowsOverTheShortcutsAndARealClickCancelsIt) {
  OwnersWindowsOnTheDesktop().recordAKey();
}

TEST(AppWindowsOnTheDesktop, TheFirstWeeksHomePageNamesTheKeyToHoldInItsSentence) {
  OwnersWindowsOnTheDesktop().showTheFirstWeek();
}

TEST(AppWindowsOnTheDesktop, KeysTypedIntoTheDictionarysWordSheetShowAsTheEchoWhateverTheCoreKeeps) {
  OwnersWindowsOnTheDesktop().typeIntoTheWordSheet();
}

}  // namespace
}  // namespace VelunorPresentation::app_windows_desktop_test
