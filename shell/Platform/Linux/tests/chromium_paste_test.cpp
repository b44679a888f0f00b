// The browsers of the distribution on Chromium's engine: Chromium, and
// Falkon, on the same engine inside Qt (Qt WebEngine), whose page Qt's
// bridge puts on the accessibility bus. Their fields show their text on the
// bus but take no write there: a dictation reaches them by the paste,
// fitted to the text they show, and lands once (Falkon's keystroke would
// paste twice while the bus is listened to: its menu's paste item pastes
// there). Their multi-line fields (a textarea, an editable region) keep a
// dictated line break, and an editable region's text before the caret
// holds the line break the person typed. The textareas' cases run in both;
// Falkon as Debian ships it, its page off the bus, is pasted into through
// its menu too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "clipboard_client.hpp"
#include "desktop.hpp"
#include "dictation_road.hpp"
#include "page_keys.hpp"
#include "program_in_folder.hpp"
#include "x_window_pictures.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using VelunorAgent::UTF16Span;

// A browser on the engine: its program, and how a person's start of it on
// a page looks, with a profile of its own in `folder`.
struct Engine {
  std::string name;
  // As a person reads it.
  std::string shownName;
  std::string program;
  std::vector<std::string> (*arguments)(const std::filesystem::path& folder, bool wayland);
  std::map<std::string, std::string> (*environment)(const std::filesystem::path& folder, bool wayland);
};

std::ostream& operator<<(std::ostream& out, const Engine& engine) { return out << engine.name; }

// No sandbox: the tests run as root or in containers that refuse its
// namespaces; the page is the test's own. On a Wayland session, a program
// of the session's own, as a person starts it there.
const Engine kChromium{"chromium", "Chromium", "/usr/bin/chromium",
                       [](const std::filesystem::path& folder, bool wayland) {
                         std::vector<std::string> arguments{"/usr/bin/chromium",
                                                            "--no-sandbox",
                                                            "--force-renderer-accessibility",
                                                            "--no-first-run",
                                                            "--no-default-browser-check",
                                                            "--disable-gpu",
                                                            "--password-store=basic",
                                                            "--user-data-dir=" + (folder / "profile").string()};
                         if (wayland) arguments.emplace_back("--ozone-platform=wayland");
                         return arguments;
                       },
                       [](const std::filesystem::path&, bool) { return desktop().childEnvironment(); }};

// Falkon keeps its profiles, its pages' storage and its cache in the XDG
// folders, here the test's own, so that it starts as on a person's first
// start: a new profile, no session to restore, the page the only tab. Its
// engine puts a page on the accessibility bus only when told to (as
// Chromium's flag tells Chromium's renderer), and refuses to start as root
// with its sandbox on.
std::map<std::string, std::string> falkonEnvironment(const std::filesystem::path& folder, bool wayland,
                                                     bool pageOnTheBus) {
  auto environment = desktop().childEnvironment();
  for (const auto& [variable, place] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                        std::pair{"XDG_CACHE_HOME", "cache"}}) {
    std::filesystem::create_directories(folder / place);
    environment[variable] = (folder / place).string();
  }
  if (pageOnTheBus) environment["QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"] = "1";
  if (::getuid() == 0) environment["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
  environment["QT_QPA_PLATFORM"] = wayland ? "wayland" : "xcb";
  return environment;
}

std::vector<std::string> falkonArguments(const std::filesystem::path&, bool) { return {"/usr/bin/falkon"}; }

const Engine kFalkon{
    "falkon", "Falkon", "/usr/bin/falkon", falkonArguments,
    [](const std::filesystem::path& folder, bool wayland) { return falkonEnvironment(folder, wayland, true); }};

// Falkon as Debian ships it, started as a person starts it: its page is
// not on the bus.
const Engine kShippedFalkon{
    "falkon-shipped", "Falkon", "/usr/bin/falkon", falkonArguments,
    [](const std::filesystem::path& folder, bool wayland) { return falkonEnvironment(folder, wayland, false); }};

// The browser on a page of one field, focused with the caret at the end of
// its text, and a profile of its own in the folder.
struct Browser : ProgramInFolder {
  // `selected`: the part of a text area's text selected, from and to (the
  // caret where they are one); else the caret at the end of its text.
  Browser(const Engine& engine, const std::string& name, const std::string& field,
          std::optional<std::pair<int, int>> selected = {})
      : ProgramInFolder(engine.name + "-" + name) {
    const std::string from = selected ? std::to_string(selected->first) : "field.value.length";
    const std::string to = selected ? std::to_string(selected->second) : "field.value.length";
    std::ofstream(folder / "page.html")
        << "<!DOCTYPE html><html><body>" << field
        << "<script>const field = document.getElementById('field'); field.focus();"
           "const range = document.createRange(); range.selectNodeContents(field); range.collapse(false);"
           "if (field.setSelectionRange) field.setSelectionRange("
        << from << ", " << to
        << ");"
           "else { getSelection().removeAllRanges(); getSelection().addRange(range); }</script></body></html>";
    const bool wayland = !desktop().waylandDisplay().empty();
    auto arguments = engine.arguments(folder, wayland);
    arguments.push_back("file://" + (folder / "page.html").string());
    start(engine.name, std::move(arguments), engine.environment(folder, wayland));
  }
};

// Words of the person's own, as their copy puts them on the clipboard.
ClipboardTargets personsWords() {
  const std::string copied = "the person's words";
  return {{"UTF8_STRING", {copied.begin(), copied.end()}}};
}

class OnTheEngine : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    // The selection's replacement runs on kwin's Wayland session too, as a
    // native Wayland program of it; the rest on an X11 session.
    const bool onWayland = !desktop().waylandDisplay().empty();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (onWayland &&
        (desktop().compositor() != testing::DesktopSession::Compositor::kwin || !name.starts_with("ASelection")))
      GTEST_SKIP() << "the browser is started on an X11 session";
    if (!std::filesystem::exists(GetParam().program))
      GTEST_SKIP() << "no " << GetParam().shownName << " (scripts/setup installs it)";
    queue_.poll();
  }

  // The field focused in the browser, once the desktop says so: a text area
  // on the bus. Its window is clicked into first, as a person would, so that
  // the keyboard's keys (the paste's among them) go to it.
  std::optional<VelunorAgent::AccessibilityTree::Element> focused(DictationRoad& road, const Browser& browser) {
    EXPECT_TRUE(browser.failure.empty()) << browser.failure;
    if (!browser.failure.empty()) return std::nullopt;
    auto found = road.focusedTextArea(*browser.process);
    EXPECT_TRUE(found) << browser.process->failure("never focused its field as a text area");
    return found;
  }

  VelunorPlatform::MainQueue queue_;
};

// A textarea: in both browsers.
class ChromiumPaste : public OnTheEngine {};

// An editable region: in Chromium. Falkon's engine tells the bus the caret
// of an editable region at its start wherever it is (its moves too), so
// there the text before the caret is not the text the dictation goes after.
class ChromiumRegionPaste : public OnTheEngine {};

// "Dear Sam," then a dictated line break and the next line: the paste
// keeps the break, as the field shows.
TEST_P(ChromiumPaste, ATextareaTakesADictatedLineBreakByThePaste) {
  DictationRoad road(queue_, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";
  Browser browser(GetParam(), "textarea", "<textarea id=field rows=5>Dear Sam,</textarea>");
  ASSERT_TRUE(browser.process) << GetParam().name << " did not start";
  const auto element = focused(road, browser);
  ASSERT_TRUE(element);
  ASSERT_TRUE(runUntil([&] { return road.backends->tree->selectedUTF16Range(*element) == UTF16Span{9, 9}; }));

  const auto admission = road.admitOnceAnswering();
  const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
  ASSERT_NE(cleared, nullptr) << "the textarea was refused: " << refusalOf(admission);
  EXPECT_EQ(cleared->target.target.facts.insertion, VelunorCore::InsertionRoute::pasteOnly);
  EXPECT_TRUE(cleared->target.target.facts.operations.readSurroundingText);
  const auto context = road.contexts->capture(cleared->target, VelunorAgent::RequestedOperation::insert,
                                              VelunorCore::ContextReach::full);
  const auto action = insertion(cleared->target, {9, 9}, "\nSee you soon.");
  const auto execution = road.write(action, cleared->target, VelunorAgent::revalidationSnapshot(context));
  const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
  ASSERT_NE(reported, nullptr) << "the paste was not made";
  EXPECT_FALSE(std::holds_alternative<VelunorCore::ActionReport::failed>(reported->result.value))
      << "the paste " << reportOf(execution);
  EXPECT_TRUE(road.holds(*element, u"Dear Sam,\nSee you soon.")) << "the write reported " << reportOf(execution);
}

// A textarea with the caret mid-text, after the greeting, and words of the
// person's own on the clipboard: the dictation goes in there once, fitted
// to the text before the caret, the text after the caret stays after it,
// and the person's words are on the clipboard again.
TEST_P(ChromiumPaste, ADictationMidTextInATextareaGoesInAtTheCaret) {
  DictationRoad road(queue_, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";
  const auto persons = personsWords();
  ClipboardClient person(desktop().display());
  ASSERT_TRUE(person.copy(persons));
  Browser browser(GetParam(), "middle", "<textarea id=field rows=5>Dear Sam, hello there</textarea>", std::pair{9, 9});
  ASSERT_TRUE(browser.process) << GetParam().name << " did not start";
  const auto element = focused(road, browser);
  ASSERT_TRUE(element);
  ASSERT_TRUE(runUntil([&] { return road.backends->tree->selectedUTF16Range(*element) == UTF16Span{9, 9}; }));

  EXPECT_TRUE(road.writesIntoTextArea("Dear Sam,", {9, 9}, " I hope you are well,"));
  EXPECT_TRUE(road.holds(*element, u"Dear Sam, I hope you are well, hello there"));
  auto& tree = *road.backends->tree;
  EXPECT_EQ(
      VelunorAgent::utf8Repairing(tree.text(*element, {0, tree.characterCount(*element).value_or(0)}).value_or(u"")),
      "Dear Sam, I hope you are well, hello there")
      << "written once";
  EXPECT_TRUE(runUntil([&] { return person.read() == std::optional(persons); })) << "the clipboard was not given back";
}

// A word selected in a textarea, the dictation over it: the paste replaces
// the selection as a person's paste does, the selection read for it first,
// and the text after it stays. On X11, and on kwin's Wayland session with
// the browser a Wayland program of its own.
TEST_P(ChromiumPaste, ASelectionIsReplacedByThePasteAsAPersonsPasteReplacesIt) {
  DictationRoad road(queue_, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";
  Browser browser(GetParam(), "selected", "<textarea id=field rows=5>Dear Sam, hello there</textarea>",
                  std::pair{10, 15});
  ASSERT_TRUE(browser.process) << GetParam().name << " did not start";
  const auto element = focused(road, browser);
  ASSERT_TRUE(element);
  ASSERT_TRUE(runUntil([&] { return road.backends->tree->selectedUTF16Range(*element) == UTF16Span{10, 15}; }));

  EXPECT_TRUE(road.replacesSelection({10, 15}, "hello", "goodbye"));
  EXPECT_TRUE(road.holds(*element, u"Dear Sam, goodbye there"));
}

// An editable region after a line break the person typed: the text before
// the caret, read for the dictation's fit, ends with the break, so the
// dictation starts a line of its own rather than going on with the one
// above.
TEST_P(ChromiumRegionPaste, AnEditableRegionIsATextAreaWhoseTextBeforeTheCaretKeepsItsLineBreak) {
  DictationRoad road(queue_, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  Browser browser(GetParam(), "editable", "<div id=field contenteditable style='height: 5em'>Dear Sam,<br><br></div>");
  ASSERT_TRUE(browser.process) << GetParam().name << " did not start";
  const auto element = focused(road, browser);
  ASSERT_TRUE(element);
  const auto admission = road.admitOnceAnswering();
  const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
  ASSERT_NE(cleared, nullptr) << "the editable region was refused: " << refusalOf(admission);
  EXPECT_EQ(cleared->target.target.facts.role, VelunorCore::TargetRole::textArea);
  EXPECT_EQ(cleared->target.target.facts.insertion, VelunorCore::InsertionRoute::pasteOnly);
  EXPECT_TRUE(cleared->target.target.facts.operations.readSurroundingText);
  const auto context = road.contexts->capture(cleared->target, VelunorAgent::RequestedOperation::insert,
                                              VelunorCore::ContextReach::full);
  EXPECT_TRUE(context.before.starts_with("Dear Sam,\n") && context.before.ends_with("\n"))
      << "the text before the caret: \"" << context.before << "\"";
}

// An editable region the person typed a line and Return into: the
// browser puts the new line in a block of its own, a separate object on
// the bus below the region, shown in the region's text as one object
// replacement character. The text before the caret ends with the break,
// nothing but a break comes after it, and the dictation pasted there is
// read in its place.
TEST_P(ChromiumRegionPaste, AnEditableRegionAfterATypedReturnIsReadAsTheStartOfALine) {
  DictationRoad road(queue_, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";
  Browser browser(GetParam(), "typed", "<div id=field contenteditable style='height: 5em'></div>" + answeringShift());
  ASSERT_TRUE(browser.process) << GetParam().name << " did not start";
  const auto element = focused(road, browser);
  ASSERT_TRUE(element);
  ASSERT_TRUE(awaitKeysReachingTheField(road, *element, browser.process->pid()))
      << browser.process->failure("never took a key");
  typeKeys("Dear Sam,\n");
  auto& tree = *road.backends->tree;
  ASSERT_TRUE(runUntil([&] {
    const auto count = tree.characterCount(*element).value_or(0);
    const auto caret = tree.selectedUTF16Range(*element);
    return count >= 10 && caret && caret->start >= 9;
  })) << "the typed line and break never showed: \""
      << VelunorAgent::utf8Repairing(tree.text(*element, {0, tree.characterCount(*element).value_or(0)}).value_or(u""))
      << "\"";
  const auto admission = road.admitOnceAnswering();
  const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
  ASSERT_NE(cleared, nullptr) << "the editable region was refused: " << refusalOf(admission);
  const auto context = road.contexts->capture(cleared->target, VelunorAgent::RequestedOperation::insert,
                                              VelunorCore::ContextReach::full);
  EXPECT_EQ(context.before, "Dear Sam,\n");
  EXPECT_EQ(context.after.find_first_not_of("\n"), std::string::npos) << "after: \"" << context.after << "\"";
  const auto caret = tree.selectedUTF16Range(*element);
  ASSERT_TRUE(caret);
  const auto action = insertion(cleared->target, {caret->start, caret->end}, "Thank you for the flowers.");
  const auto execution = road.write(action, cleared->target, VelunorAgent::revalidationSnapshot(context));
  const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
  ASSERT_NE(reported, nullptr) << "the paste was not made";
  EXPECT_FALSE(std::holds_alternative<VelunorCore::ActionReport::failed>(reported->result.value))
      << "the paste " << reportOf(execution);
  EXPECT_TRUE(road.holds(*element, u"Dear Sam,\nThank you for the flowers."))
      << "the write reported " << reportOf(execution);
}

// Falkon as Debian ships it keeps its page off the accessibility bus: what
// has the keyboard there is its page's view, a widget of a Qt program that
// holds an empty web document, and the field of the page is nowhere on the
// bus.
class ShippedFalkonPaste : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop().waylandDisplay().empty()) GTEST_SKIP() << "the browser is started on an X11 session";
    if (!std::filesystem::exists(kShippedFalkon.program)) GTEST_SKIP() << "no Falkon (scripts/setup installs it)";
    queue_.poll();
  }

  VelunorPlatform::MainQueue queue_;
};

// Its page takes the dictation through the paste item of its window's
// menu, once (its keystroke would paste twice while the bus is listened
// to, as in the page on the bus), into the page's focused textarea; the
// page names itself after what its field holds, bracketed, which is how the
// test reads it back. The person's words are on the clipboard again after.
TEST_F(ShippedFalkonPaste, ItsPageTakesTheDictationOnceThroughItsMenusPasteItem) {
  DictationRoad road(queue_, clipboardAllowed());
  ASSERT_TRUE(road.backends) << road.backends.error();
  ASSERT_TRUE(road.pasteboard) << "the clipboard";
  const auto persons = personsWords();
  ClipboardClient person(desktop().display());
  ASSERT_TRUE(person.copy(persons));
  Browser browser(kShippedFalkon, "shipped",
                  "<textarea id=field rows=5></textarea><script>const shown = document.getElementById('field');"
                  "const name = () => { document.title = '[' + shown.value + ']'; };"
                  "shown.addEventListener('input', name); name();</script>");
  ASSERT_TRUE(browser.process) << "Falkon did not start";
  ASSERT_TRUE(runUntil([&] { return showsTitle(browser.process->pid(), "[]"); }))
      << browser.process->failure("never showed its page");
  const auto admission = road.admitOnceAnswering();
  const auto* cleared = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
  ASSERT_NE(cleared, nullptr) << "the page was refused: " << refusalOf(admission);
  EXPECT_EQ(cleared->target.target.identity.pid, browser.process->pid());
  EXPECT_EQ(cleared->target.target.facts.insertion, VelunorCore::InsertionRoute::pasteOnly);
  const auto lookup = road.backends->pasteMenu->find(cleared->target);
  EXPECT_TRUE(
      std::holds_alternative<VelunorAgent::PasteMenuLookup<VelunorPlatform::AccessibilityElement>::found>(lookup.value))
      << "no paste item of its menu was found";

  const std::string text = "Dear Sam, thank you for the flowers.";
  EXPECT_TRUE(road.pastesInto(cleared->target, text));
  EXPECT_TRUE(runUntil([&] { return showsTitle(browser.process->pid(), "[" + text + "]"); }))
      << "the page never held the dictation once";
  EXPECT_TRUE(runUntil([&] { return person.read() == std::optional(persons); })) << "the clipboard was not given back";
}

std::string engineName(const ::testing::TestParamInfo<Engine>& engine) { return engine.param.name; }
INSTANTIATE_TEST_SUITE_P(, ChromiumPaste, ::testing::Values(kChromium, kFalkon), engineName);
INSTANTIATE_TEST_SUITE_P(, ChromiumRegionPaste, ::testing::Values(kChromium), engineName);

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
