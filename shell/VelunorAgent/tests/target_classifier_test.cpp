#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "VelunorAgent/Targets/practice_field.hpp"
#include "VelunorAgent/Targets/target_classifier.hpp"

namespace VelunorAgent::target_classifier_test {

using VelunorCore::AnchorGap;
using Op = LimitedOperation;
using Route = InsertionRoute;

AnchorAvailability gap(AnchorGap missing) { return {AnchorAvailability::unavailable{missing}}; }
const AnchorAvailability anchoredAtRange{AnchorAvailability::utf16Range{}};
const AnchorAvailability wholeWindow{AnchorAvailability::focusedWindow{}};

// An enabled-by-default text field with settable selected text, a caret and
// every text attribute named.
ElementReadings field(ElementRole role = ElementRole::textField, ElementSubrole subrole = ElementSubrole::none) {
  ElementReadings readings;
  readings.shape = {role, subrole};
  readings.names = {ElementAttribute::value, ElementAttribute::selectedText, ElementAttribute::selectedTextRange,
                    ElementAttribute::selectedTextRanges};
  readings.parameterizedNames = {ElementParameterizedAttribute::stringForRange};
  readings.valueSettable = true;
  readings.selectedTextSettable = true;
  readings.range = SelectedRangeReading::utf16Range;
  readings.rangeCount = 1;
  return readings;
}

// A text area that shows a selection but takes no writes.
ElementReadings readOnlyArea() {
  auto readings = field(ElementRole::textArea);
  readings.valueSettable = false;
  readings.selectedTextSettable = false;
  return readings;
}

FocusedTarget classify(std::string_view bundleId, const ElementReadings& readings, bool preferClipboard = false,
                       bool allowOpaque = false) {
  return TargetClassifier::local(bundleId, readings, ApplicationLimits::builtIn(), PasteOnlyTargets::builtIn(),
                                 preferClipboard, allowOpaque);
}

TEST(TargetClassifier, AnchorFromTheSelectedRange) {
  const struct {
    std::optional<SelectedRangeReading> range;
    std::optional<std::int64_t> count;
    bool selectedTextSettable;
    AnchorAvailability anchor;
  } rows[] = {
      {std::nullopt, 1, true, gap(AnchorGap::noSelectedRange)},
      {SelectedRangeReading::notARange, 1, true, gap(AnchorGap::notARange)},
      {SelectedRangeReading::invalidRange, 1, true, gap(AnchorGap::invalidRange)},
      {SelectedRangeReading::utf16Range, 2, true, gap(AnchorGap::multipleRanges)},
      {SelectedRangeReading::utf16Range, 2, false, gap(AnchorGap::multipleRanges)},
      {SelectedRangeReading::utf16Range, std::nullopt, true, anchoredAtRange},
      {SelectedRangeReading::utf16Range, 1, true, anchoredAtRange},
      {SelectedRangeReading::utf16Range, 0, true, anchoredAtRange},
      {SelectedRangeReading::utf16Range, 1, false, gap(AnchorGap::notSettable)},
  };
  for (const auto& row : rows) {
    auto readings = field();
    readings.range = row.range;
    readings.rangeCount = row.count;
    readings.selectedTextSettable = row.selectedTextSettable;
    EXPECT_EQ(TargetClassifier::anchor(readings), row.anchor);
  }
}

TEST(TargetClassifier, RoleFromTheElementsShape) {
  const struct {
    ElementRole role;
    ElementSubrole subrole;
    bool settable;
    bool editableAncestor;
    TargetRole expected;
  } rows[] = {
      {ElementRole::textField, ElementSubrole::searchField, true, false, TargetRole::searchField},
      {ElementRole::textField, ElementSubrole::secureTextField, true, false, TargetRole::textField},
      {ElementRole::textArea, ElementSubrole::none, true, false, TargetRole::textArea},
      {ElementRole::comboBox, ElementSubrole::none, true, false, TargetRole::comboBox},
      {ElementRole::webArea, ElementSubrole::none, true, false, TargetRole::webContent},
      {ElementRole::webArea, ElementSubrole::none, false, true, TargetRole::other},
      {ElementRole::group, ElementSubrole::none, false, true, TargetRole::webContent},
      {ElementRole::window, ElementSubrole::none, true, false, TargetRole::other},
      {ElementRole::other, ElementSubrole::none, false, true, TargetRole::webContent},
  };
  for (const auto& row : rows) {
    auto readings = field(row.role, row.subrole);
    readings.valueSettable = readings.selectedTextSettable = row.settable;
    if (row.editableAncestor) readings.names.insert(ElementAttribute::editableAncestor);
    EXPECT_EQ(classify("com.example.editor", readings).role, row.expected) << static_cast<int>(row.role);
  }
}

TEST(TargetClassifier, TheRulesInOrder) {
  const TextExposure everything{true, true, true, true, true};
  const SupportedOperations all{true, true, true, true};

  auto search = field(ElementRole::textField, ElementSubrole::searchField);
  auto disabled = search;
  disabled.enabled = false;
  auto webArea = field(ElementRole::webArea);
  webArea.valueSettable = webArea.selectedTextSettable = false;
  webArea.names = {};
  auto threeRanges = field();
  threeRanges.rangeCount = 3;
  auto chromeTwo = field();
  chromeTwo.rangeCount = 2;
  auto chromeOne = field();
  chromeOne.selectedTextSettable = false;  // the value alone is settable
  auto chromeWeb = field(ElementRole::webArea);
  auto zed = ElementReadings{};
  zed.shape = {ElementRole::window, ElementSubrole::none};
  auto wordArea = field(ElementRole::textArea);
  // A terminal's screen as VTE shows it (Tilix's, Terminator's): text that
  // takes no write, with the terminal role.
  auto vteScreen = field(ElementRole::other);
  vteScreen.valueSettable = vteScreen.selectedTextSettable = false;
  vteScreen.terminal = true;
  auto vteArea = wordArea;
  vteArea.terminal = true;

  const FocusedTarget searchDirect{"com.example.editor",
                                   TargetRole::searchField,
                                   true,
                                   SecureHint::unclassified,
                                   all,
                                   anchoredAtRange,
                                   RevisionAvailability::unavailable,
                                   everything,
                                   Route::direct};
  auto disabledNone = searchDirect;
  disabledNone.editable = false;
  disabledNone.operations = {};
  disabledNone.insertion = Route::none;

  const auto opaque = [](std::string bundleId, TargetRole role) {
    return FocusedTarget{std::move(bundleId),
                         role,
                         true,
                         SecureHint::unclassified,
                         {},
                         wholeWindow,
                         RevisionAvailability::unavailable,
                         {},
                         Route::pasteOnly};
  };
  const auto anchoredPaste = [](std::string bundleId, TargetRole role, TextExposure exposure) {
    return FocusedTarget{std::move(bundleId),
                         role,
                         true,
                         SecureHint::unclassified,
                         {},
                         anchoredAtRange,
                         RevisionAvailability::unavailable,
                         exposure,
                         Route::pasteOnly};
  };
  const auto direct = [&](std::string bundleId, TargetRole role, SupportedOperations operations, Route route,
                          TextExposure exposure, AnchorAvailability anchor, bool editable = true) {
    return FocusedTarget{std::move(bundleId),
                         role,
                         editable,
                         SecureHint::unclassified,
                         operations,
                         anchor,
                         RevisionAvailability::unavailable,
                         exposure,
                         route};
  };
  const TextExposure readOnlyExposure{true, true, true, false, false};
  const TextExposure valueOnly{true, true, true, true, false};

  const struct {
    const char* what;
    std::string bundleId;
    ElementReadings readings;
    bool preferClipboard;
    bool allowOpaque;
    FocusedTarget expected;
  } rows[] = {
      {"a search field writes directly", "com.example.editor", search, false, false, searchDirect},
      {"a disabled one takes nothing", "com.example.editor", disabled, false, false, disabledNone},
      {"disabled, even with opaque paste", "com.example.editor", disabled, false, true, disabledNone},
      {"a web area with nothing settable", "com.example.browser", webArea, false, false,
       direct("com.example.browser", TargetRole::other, {}, Route::none, {false, false, true, false, false},
              gap(AnchorGap::notSettable), false)},
      {"the same with opaque paste", "com.example.browser", webArea, false, true,
       opaque("com.example.browser", TargetRole::other)},
      {"three ranges", "com.example.editor", threeRanges, false, false,
       direct("com.example.editor", TargetRole::textField, {true, true, false, false}, Route::none, everything,
              gap(AnchorGap::multipleRanges))},
      {"three ranges with opaque paste", "com.example.editor", threeRanges, false, true,
       opaque("com.example.editor", TargetRole::textField)},
      {"a selection replaced in Word is withdrawn", "com.microsoft.Word", wordArea, false, false,
       direct("com.microsoft.Word", TargetRole::textArea, {true, true, true, false}, Route::direct, everything,
              anchoredAtRange)},
      {"the Terminal in mixed case by its declared row", "COM.Apple.terminal", readOnlyArea(), false, false,
       anchoredPaste("COM.Apple.terminal", TargetRole::textArea, readOnlyExposure)},
      {"the Terminal with opaque paste", "com.apple.Terminal", readOnlyArea(), false, true,
       opaque("com.apple.Terminal", TargetRole::textArea)},
      {"a terminal that could take a caret insertion", "net.kovidgoyal.kitty", field(), false, true,
       opaque("net.kovidgoyal.kitty", TargetRole::textField)},
      {"Chrome with one range", "com.google.Chrome", chromeOne, false, false,
       anchoredPaste("com.google.Chrome", TargetRole::textField, valueOnly)},
      {"Chrome with one range and opaque paste", "com.google.Chrome", chromeOne, false, true,
       anchoredPaste("com.google.Chrome", TargetRole::textField, valueOnly)},
      {"Chrome with two ranges", "com.google.Chrome", chromeTwo, false, false,
       direct("com.google.Chrome", TargetRole::textField, {true, true, false, false}, Route::none, everything,
              gap(AnchorGap::multipleRanges))},
      {"Chrome with two ranges and opaque paste", "com.google.Chrome", chromeTwo, false, true,
       opaque("com.google.Chrome", TargetRole::textField)},
      {"Chrome web content is no declared field", "com.google.Chrome", chromeWeb, false, false,
       direct("com.google.Chrome", TargetRole::webContent, all, Route::direct, everything, anchoredAtRange)},
      {"clipboard editor when preferred", "com.example.editor", field(), true, false,
       direct("com.example.editor", TargetRole::textField, all, Route::clipboardEditor, everything, anchoredAtRange)},
      {"clipboard editor in Word cannot replace", "com.microsoft.Word", wordArea, true, false,
       direct("com.microsoft.Word", TargetRole::textArea, {true, true, true, false}, Route::clipboardEditor, everything,
              anchoredAtRange)},
      {"never a clipboard editor in a terminal", "org.alacritty", field(), true, false,
       direct("org.alacritty", TargetRole::textField, all, Route::direct, everything, anchoredAtRange)},
      // A terminal is never a clipboard editor, and the Terminal withdraws
      // both writes: only reading is left, and nothing takes the text.
      {"the Terminal preferring the clipboard", "com.apple.Terminal", field(ElementRole::textArea), true, false,
       direct("com.apple.Terminal", TargetRole::textArea, {true, true, false, false}, Route::none, everything,
              anchoredAtRange)},
      {"an editor window without text attributes", "dev.zed.Zed", zed, false, false,
       opaque("dev.zed.Zed", TargetRole::other)},
      // A terminal that shows no field, only its window, takes text by paste
      // alone: without opaque paste that paste is what is refused. Another
      // program's bare window takes nothing.
      {"a terminal's bare window without opaque paste", "linux.st", zed, false, false,
       opaque("linux.st", TargetRole::other)},
      {"another program's bare window without opaque paste", "linux.mousepad", zed, false, false,
       direct("linux.mousepad", TargetRole::other, {}, Route::none, {}, gap(AnchorGap::noSelectedRange), false)},
      // A terminal no table names is known by its screen's role, as a named
      // one is: a paste into its window, with the clipboard or without.
      {"a terminal's screen by its role", "linux.tilix", vteScreen, false, false,
       opaque("linux.tilix", TargetRole::other)},
      {"a terminal's screen by its role with opaque paste", "python3.11", vteScreen, false, true,
       opaque("python3.11", TargetRole::other)},
      {"a terminal's screen that could take a caret insertion", "linux.tilix", vteArea, true, true,
       opaque("linux.tilix", TargetRole::textArea)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(classify(row.bundleId, row.readings, row.preferClipboard, row.allowOpaque), row.expected) << row.what;
  }
}

// An application that withdraws insertion gets no clipboard editor and no
// operations at all, not even reading.
TEST(TargetClassifier, WithdrawnInsertionLeavesAPreferredClipboardEditorWithNothing) {
  const ApplicationLimits limits{
      {{"com.example.Notes", {LimitRole::any{}}, Op::insertText, LimitReason::ownerDecision, "test"}}};
  const auto notes = [&](bool allowOpaque) {
    return TargetClassifier::local("com.example.notes", field(), limits, PasteOnlyTargets::builtIn(), true,
                                   allowOpaque);
  };
  const TextExposure everything{true, true, true, true, true};
  const ApplicationLimits bothWithdrawn{
      {{"com.example.Notes", {LimitRole::any{}}, Op::insertText, LimitReason::ownerDecision, "test"},
       {"com.example.Notes", {LimitRole::any{}}, Op::replaceSelection, LimitReason::ownerDecision, "test"}}};
  // A replacement withdrawn too: the paste goes only at the caret.
  EXPECT_EQ(
      TargetClassifier::local("com.example.notes", field(), bothWithdrawn, PasteOnlyTargets::builtIn(), true, true)
          .operations,
      (SupportedOperations{true, true, false, false}));
  EXPECT_EQ(notes(false), (FocusedTarget{"com.example.notes",
                                         TargetRole::textField,
                                         true,
                                         SecureHint::unclassified,
                                         {},
                                         anchoredAtRange,
                                         RevisionAvailability::unavailable,
                                         everything,
                                         Route::none}));
  // With the clipboard's use allowed, a paste at the caret, fitted to the
  // text around it, which the field shows, or over its selection, which it
  // reads and the paste replaces.
  EXPECT_EQ(notes(true), (FocusedTarget{"com.example.notes",
                                        TargetRole::textField,
                                        true,
                                        SecureHint::unclassified,
                                        {true, true, false, true},
                                        anchoredAtRange,
                                        RevisionAvailability::unavailable,
                                        everything,
                                        Route::pasteOnly}));
}

TEST(FocusedTarget, PolicyRequirementsFollowTheRoute) {
  using Policy = ApplicationPolicyOperation;
  const struct {
    RequestedOperation requested;
    Route route;
    std::set<Policy> required;
  } rows[] = {
      {RequestedOperation::insert, Route::direct, {Policy::directInsert}},
      {RequestedOperation::insert, Route::none, {Policy::directInsert}},
      {RequestedOperation::insert, Route::pasteOnly, {Policy::clipboardPaste}},
      {RequestedOperation::insert, Route::clipboardEditor, {Policy::clipboardPaste}},
      {RequestedOperation::replaceSelection, Route::direct, {Policy::replaceSelection}},
      {RequestedOperation::replaceSelection, Route::none, {Policy::replaceSelection}},
      {RequestedOperation::replaceSelection, Route::pasteOnly, {Policy::replaceSelection, Policy::clipboardPaste}},
      {RequestedOperation::replaceSelection,
       Route::clipboardEditor,
       {Policy::replaceSelection, Policy::clipboardPaste}},
  };
  for (const auto& row : rows) {
    FocusedTarget target;
    target.insertion = row.route;
    EXPECT_EQ(target.policyRequirements(row.requested), row.required);
  }
}

TEST(ApplicationTables, WithdrawnOperationsByApplicationAndRole) {
  const auto& limits = ApplicationLimits::builtIn();
  ASSERT_EQ(limits.rows.size(), 3u);
  for (const auto& row : limits.rows) EXPECT_FALSE(row.citation.empty()) << row.bundleId;
  const struct {
    std::string bundleId;
    TargetRole role;
    std::set<Op> withdrawn;
  } rows[] = {
      {"COM.APPLE.TERMINAL", TargetRole::textArea, {Op::insertText, Op::replaceSelection}},
      {"com.apple.Terminal", TargetRole::other, {Op::insertText, Op::replaceSelection}},
      {"com.microsoft.Word", TargetRole::webContent, {Op::replaceSelection}},
      {"com.microsoft.word", TargetRole::textArea, {Op::replaceSelection}},
      {"com.microsoft.Word2", TargetRole::textArea, {}},
      {"com.example.editor", TargetRole::textField, {}},
  };
  for (const auto& row : rows) EXPECT_EQ(limits.withdrawn(row.bundleId, row.role), row.withdrawn) << row.bundleId;

  // A row for one role only.
  const ApplicationLimits narrow{
      {{"com.example.Notes", {TargetRole::textArea}, Op::insertText, LimitReason::ownerDecision, "test"}}};
  EXPECT_EQ(narrow.withdrawn("com.example.notes", TargetRole::textArea), std::set{Op::insertText});
  EXPECT_EQ(narrow.withdrawn("com.example.notes", TargetRole::textField), std::set<Op>{});
}

TEST(ApplicationTables, RawTextsOfTheLimitVocabulary) {
  for (const auto operation : {Op::insertText, Op::replaceSelection})
    EXPECT_EQ(limitedOperation(rawValue(operation)), operation);
  for (const auto reason : {LimitReason::unreliableInRecord, LimitReason::bestEffortReplacement, LimitReason::unproven,
                            LimitReason::ownerDecision})
    EXPECT_EQ(limitReason(rawValue(reason)), reason);
  EXPECT_EQ(rawValue(LimitReason::bestEffortReplacement), "bestEffortReplacement");
  EXPECT_EQ(limitReason("Unproven"), std::nullopt);
  EXPECT_EQ(limitedOperation("insert"), std::nullopt);
}

TEST(ApplicationTables, PasteOnlyDeclarationsAndTerminals) {
  const auto& pasteOnly = PasteOnlyTargets::builtIn();
  ASSERT_EQ(pasteOnly.rows.size(), 1u);
  EXPECT_TRUE(pasteOnly.declares("com.apple.Terminal", TargetRole::textArea));
  EXPECT_TRUE(pasteOnly.declares("com.apple.terminal", TargetRole::textArea));
  EXPECT_FALSE(pasteOnly.declares("com.apple.Terminal", TargetRole::textField));
  EXPECT_FALSE(pasteOnly.declares("com.googlecode.iterm2", TargetRole::textArea));

  auto noCount = field();
  noCount.rangeCount = std::nullopt;
  auto disabled = field();
  disabled.enabled = false;
  auto enabled = field();
  enabled.enabled = true;
  auto twoRanges = field();
  twoRanges.rangeCount = 2;
  auto invalid = field();
  invalid.range = SelectedRangeReading::invalidRange;
  auto noRange = field();
  noRange.range = std::nullopt;
  const struct {
    const char* what;
    std::string bundleId;
    ElementReadings readings;
    TargetRole role;
    bool declared;
  } rows[] = {
      {"enabled absent", "com.google.chrome", field(), TargetRole::textField, true},
      {"enabled true, upper case", "COM.GOOGLE.CHROME", enabled, TargetRole::comboBox, true},
      {"no count", "com.google.chrome", noCount, TargetRole::searchField, true},
      {"only the area is read-only", "com.google.chrome", readOnlyArea(), TargetRole::textArea, false},
      {"disabled", "com.google.chrome", disabled, TargetRole::textField, false},
      {"two ranges", "com.google.chrome", twoRanges, TargetRole::textField, false},
      {"invalid range", "com.google.chrome", invalid, TargetRole::textField, false},
      {"no range", "com.google.chrome", noRange, TargetRole::textField, false},
      {"web content", "com.google.chrome", field(), TargetRole::webContent, false},
      {"another browser", "com.google.chrome.canary", field(), TargetRole::textField, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(PasteOnlyTargets::declaresChrome(row.bundleId, row.readings, row.role), row.declared) << row.what;

  for (const char* terminal :
       {"com.apple.terminal", "com.cmuxterm.app", "COM.GOOGLECODE.ITERM2", "com.mitchellh.ghostty",
        "dev.warp.Warp-Stable", "net.kovidgoyal.kitty", "org.alacritty", "com.github.wez.wezterm"})
    EXPECT_TRUE(PasteOnlyTargets::isTerminal(terminal)) << terminal;
  for (const char* other : {"com.googlecode.iterm", "org.alacritty.app", "", "com.example.editor"})
    EXPECT_FALSE(PasteOnlyTargets::isTerminal(other)) << other;

  // Each terminal is pasted into with the keystroke it binds (a plain
  // Ctrl+V would reach the program in it as a control character), Emacs
  // with its yank (its Ctrl+V scrolls); a program not known here gets
  // Ctrl+V in a field the tree shows as text and no keystroke anywhere else.
  const struct {
    std::optional<std::string_view> bundleId;
    std::optional<PasteKeystroke> own;
    bool terminal;
  } keystrokes[] = {
      {"org.kde.konsole", PasteKeystroke::controlShiftV, true},
      {"org.gnome.Terminal", PasteKeystroke::controlShiftV, true},
      {"linux.konsole", PasteKeystroke::controlShiftV, true},
      {"linux.gnome-terminal-server", PasteKeystroke::controlShiftV, true},
      {"linux.kgx", PasteKeystroke::controlShiftV, true},
      {"linux.kitty", PasteKeystroke::controlShiftV, true},
      {"linux.foot", PasteKeystroke::controlShiftV, true},
      {"org.codeberg.dnkl.foot", PasteKeystroke::controlShiftV, true},
      {"linux.st", PasteKeystroke::controlShiftV, true},
      {"linux.xterm", PasteKeystroke::shiftInsert, true},
      {"linux.debian-uxterm", PasteKeystroke::shiftInsert, true},
      {"linux.rxvt-unicode", PasteKeystroke::shiftInsert, true},
      {"linux.emacs", PasteKeystroke::controlY, false},
      {"linux.Emacs-GTK", PasteKeystroke::controlY, false},
      {"dev.zed.zed", PasteKeystroke::controlV, false},
      {"linux.mousepad", std::nullopt, false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& row : keystrokes) {
    const auto name = row.bundleId.value_or("none");
    EXPECT_EQ(PasteOnlyTargets::ownPasteKeystroke(row.bundleId), row.own) << name;
    EXPECT_EQ(PasteOnlyTargets::pasteKeystroke(row.bundleId), row.own.value_or(PasteKeystroke::controlV)) << name;
    if (row.bundleId) EXPECT_EQ(PasteOnlyTargets::isTerminal(*row.bundleId), row.terminal) << name;
    for (const auto role : {TargetRole::textField, TargetRole::textArea, TargetRole::searchField, TargetRole::comboBox,
                            TargetRole::webContent})
      EXPECT_TRUE(PasteOnlyTargets::takesPasteKeystroke(row.bundleId, role)) << name;
    EXPECT_EQ(PasteOnlyTargets::takesPasteKeystroke(row.bundleId, TargetRole::other), row.own.has_value()) << name;
  }

  // A focused widget that is a terminal's screen takes the terminal's
  // Ctrl+Shift+V whatever its program, where the table names none; the
  // table's exceptions keep their own.
  const struct {
    std::optional<std::string_view> bundleId;
    PasteKeystroke keystroke;
  } screens[] = {
      {"linux.tilix", PasteKeystroke::controlShiftV}, {"python3.11", PasteKeystroke::controlShiftV},
      {std::nullopt, PasteKeystroke::controlShiftV},  {"org.gnome.Terminal", PasteKeystroke::controlShiftV},
      {"linux.xterm", PasteKeystroke::shiftInsert},
  };
  for (const auto& row : screens) {
    const auto name = row.bundleId.value_or("none");
    EXPECT_EQ(PasteOnlyTargets::pasteKeystroke(row.bundleId, true), row.keystroke) << name;
    EXPECT_TRUE(PasteOnlyTargets::takesPasteKeystroke(row.bundleId, TargetRole::other, true)) << name;
    if (row.bundleId) EXPECT_TRUE(PasteOnlyTargets::isTerminal(*row.bundleId, true)) << name;
  }
  EXPECT_FALSE(PasteOnlyTargets::isTerminal("linux.tilix"));
  EXPECT_FALSE(PasteOnlyTargets::takesPasteKeystroke("linux.tilix", TargetRole::other));

  // A document its GTK program draws itself takes GTK's Ctrl+V, whatever
  // the program; it is no terminal. The table's exceptions keep their own
  // (Emacs's frame is a drawing area too).
  for (const std::optional<std::string_view> program :
       {std::optional<std::string_view>("abiword"), std::optional<std::string_view>(),
        std::optional<std::string_view>("linux.emacs")}) {
    const auto name = program.value_or("none");
    EXPECT_TRUE(PasteOnlyTargets::takesPasteKeystroke(program, TargetRole::other, false, true)) << name;
    if (program) EXPECT_FALSE(PasteOnlyTargets::isTerminal(*program)) << name;
  }
  EXPECT_EQ(PasteOnlyTargets::pasteKeystroke("abiword"), PasteKeystroke::controlV);
  EXPECT_EQ(PasteOnlyTargets::pasteKeystroke("linux.emacs"), PasteKeystroke::controlY);
  EXPECT_FALSE(PasteOnlyTargets::takesPasteKeystroke("abiword", TargetRole::other));
}

TEST(ApplicationTables, PracticeFieldIdentifiers) {
  EXPECT_EQ(PracticeField::identifier, "setup.firstDictation.field");
  EXPECT_EQ(PracticeField::templatePreviewIdentifier, "templates.editor.preview.field");
}

}  // namespace VelunorAgent::target_classifier_test
