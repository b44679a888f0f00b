#include "dictation.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ranges>
#include <string_view>
#include <vector>

#include "VelunorApp/LinuxRun/microphone_feed.hpp"
#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Pasteboard/desktop_types.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "dictated_programs.hpp"
#include "run_clipboard.hpp"
#include "run_session.hpp"
#include "spoken_words.hpp"

namespace VelunorApp::LinuxRun {
namespace {

using testing::EditorField;

// What velunor's bar says after a hold in a password field.
constexpr std::string_view kCannotAccess = "Velunor couldn't access this password field";
// What velunor's bar says once the key is let go, and once the service's
// words are late and still waited for.
constexpr std::string_view kWritingItUp = "Writing it up";
constexpr std::string_view kStillComing = "Still writing it up";
// What velunor's bar says once the microphone is gone mid-hold.
constexpr std::string_view kMicrophoneStopped = "The microphone stopped";
// The copy of what velunor heard, under "What you said" in its status
// item's menu.
constexpr std::string_view kCopyWhatYouSaid = "Copy what you said";
// What the person has on the clipboard before the dictation: a text and a
// private type with every byte value.
constexpr std::string_view kClipboardText = "the person's own clipboard";
constexpr std::string_view kClipboardPrivateType = "application/x-velunor-run-bytes";
// What the person selected last, which xterm's paste takes: an X11
// session's primary selection.
constexpr std::string_view kSelectedText = "the words the person selected";
// What the field that shows its text holds before the dictation, the caret
// after it.
constexpr std::string_view kEarlierSentence = "I wrote to my sister.";

// A text as a person's copy offers it: under the desktop's text type and
// X11's name for UTF-8 text.
ClipboardEntries copiedText(std::string_view text) {
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  return {{"UTF8_STRING", bytes}, {std::string(VelunorPlatform::pasteboardTextType), bytes}};
}

// The microphone pulled out while the person still holds the key, once
// velunor's bar shows words it heard of the sentence: velunor says the
// microphone stopped, writes nothing, and keeps what it heard under
// "What you said" with its copy, one click away.
std::expected<DictationReport, std::string> pulledMidHold(RunSession& run, DictationReport report, MicrophoneFeed& feed,
                                                          VelunorPlatform::Pasteboard& clipboard,
                                                          const ClipboardHolding& offered,
                                                          testing::TestEditor* testEditor, EditorField target) {
  if (testEditor == nullptr) return std::unexpected("a microphone is pulled out only in the test editor's run");
  std::string onBar;
  if (!run.waitUntil([&] {
        onBar = run.wordsOnTheBar();
        return !words(onBar).empty() || run.app->hasExited();
      }) ||
      words(onBar).empty())
    return std::unexpected("velunor's bar never showed what it heard; it shows" + run.shownLabels());
  run.progress("bar         shows \"" + onBar + "\"");
  feed.stop();
  if (auto pulled = run.setup.session.unplugMicrophone(); !pulled) return std::unexpected(pulled.error());
  run.progress("microphone  pulled out, the key still held");
  std::string shown;
  const bool told = run.waitUntil([&] {
    shown = run.shownLabels();
    report.notice = run.labelSaying(kMicrophoneStopped);
    return !report.notice.empty() || run.app->hasExited();
  });
  run.user->key(run.talkKey.keysym, false);
  run.progress("key up");
  if (auto plugged = run.setup.session.plugInMicrophone(); !plugged) return std::unexpected(plugged.error());
  if (!told) return std::unexpected("velunor never said the microphone stopped; it shows" + shown);
  report.heard = run.heard();
  bool copyOffered = false;
  if (const auto menu = run.menu->open(run.app->pid())) {
    const auto* said = menu->labelled(kWhatYouSaid);
    copyOffered = said != nullptr && said->labelled(kCopyWhatYouSaid) != nullptr;
  }
  auto state = testEditor->read(target);
  if (!state) return std::unexpected(state.error());
  report.readBack = state->text;
  report.road = "none: the microphone was pulled out";
  report.wordErrorRate = wordErrorRate(run.setup.said, report.heard);
  // What was heard is the sentence's, word for word as far as it goes,
  // but for its last word, which the pull may have cut short (the audio
  // ended inside "home": "get it"); nothing reached the field.
  const auto sentence = words(run.setup.said);
  const auto kept = words(report.heard);
  report.verified = copyOffered && report.readBack.empty() && !kept.empty() &&
                    std::ranges::all_of(kept | std::views::take(kept.size() - 1), [&](const std::string& word) {
                      return std::ranges::find(sentence, word) != sentence.end();
                    });
  if (!copyOffered) run.progress("menu        offers no \"" + std::string(kCopyWhatYouSaid) + "\"");
  ClipboardHolding held;
  report.clipboardBack = run.waitUntil([&] { return (held = clipboardHolding(clipboard)) == offered; });
  (void)testEditor->quit();
  return report;
}

// The field a dictation goes into, as the person made it ready: the test
// editor's, another program's text view over a selected line, or a
// terminal's.
struct DictatedField {
  std::unique_ptr<testing::TestEditor> testEditor;
  std::optional<OtherEditor> other;
  std::optional<Terminal> terminal;
  EditorField target = EditorField::text;
  bool showsText = false;

  pid_t pid() const { return other ? other->process->pid() : terminal ? terminal->process->pid() : testEditor->pid(); }
};

// The person holds the key in the editor's password field first: velunor's
// bar says it cannot use the field.
std::expected<void, std::string> holdInThePasswordField(RunSession& run, testing::TestEditor& editor,
                                                        DictationReport& report) {
  if (auto focused = editor.focus(EditorField::password); !focused) return std::unexpected(focused.error());
  // Once the desktop's accessibility tree says the password field has
  // the keyboard, and velunor says its key dictates.
  if (!run.waitUntil([&] {
        return std::ranges::any_of(run.windows->controls(editor.pid(), AccessibleWindows::Reading::afresh),
                                   [](const AccessibleControl& control) {
                                     return control.focused &&
                                            (control.role == "password text" || control.name == "Password");
                                   });
      }))
    return std::unexpected("the editor's password field never showed it had the keyboard");
  if (!run.waitUntil([&] { return run.readyShown() || run.app->hasExited(); }) || run.app->hasExited())
    return std::unexpected("velunor's status item never showed it ready; it says \"" + run.statusLine() + "\"");
  if (!run.user->key(run.talkKey.keysym, true))
    return std::unexpected("the keyboard has no " + std::string(run.talkKey.shown));
  run.pause(std::chrono::milliseconds(1000));
  run.user->key(run.talkKey.keysym, false);
  report.earlierNotice = kCannotAccess;
  std::string shown;
  if (!run.waitUntil([&] {
        if (const auto now = run.shownLabels(); !now.empty()) shown = now;
        return run.showsLabel(kCannotAccess) || run.app->hasExited();
      }) ||
      run.app->hasExited())
    return std::unexpected("after a hold in the password field velunor showed" + shown);
  run.progress("key held    " + std::string(run.talkKey.shown) +
               " in the editor's password field; velunor's bar says \"" + std::string(kCannotAccess) + "\"");
  return {};
}

// The test editor's field focused as the person focuses it, after the
// refused hold when there is one.
std::expected<std::unique_ptr<testing::TestEditor>, std::string> openTestEditor(RunSession& run,
                                                                                const DictatedField& field,
                                                                                bool refusedFirst,
                                                                                DictationReport& report) {
  auto editor = testing::TestEditor::launch(run.setup.session);
  if (!editor) return std::unexpected(editor.error());
  auto& testEditor = **editor;
  if (auto active = testEditor.activate(); !active) return std::unexpected(active.error());
  run.user->activate(testEditor.pid(), {});
  if (refusedFirst) {
    if (auto held = holdInThePasswordField(run, testEditor, report); !held) return std::unexpected(held.error());
  }
  if (field.showsText) {
    const auto caret = static_cast<long>(kEarlierSentence.size());
    if (auto set = testEditor.set(field.target, kEarlierSentence); !set) return std::unexpected(set.error());
    if (auto placed = testEditor.select(field.target, caret, caret); !placed) return std::unexpected(placed.error());
  }
  if (auto focused = testEditor.focus(field.target); !focused) return std::unexpected(focused.error());
  // The field has the keyboard once the desktop's accessibility tree
  // says so, as a person sees its caret: the editor tells the tree
  // after its toolkit has moved the focus.
  if (!run.waitUntil([&] {
        return std::ranges::any_of(run.windows->controls(testEditor.pid()),
                                   [](const AccessibleControl& control) { return control.focused; });
      }))
    return std::unexpected("the editor's field never showed it had the keyboard");
  run.progress(std::string("editor      velunor-test-editor, its ") +
               (field.showsText ? "field that shows its text but takes only a paste, holding \"" +
                                      std::string(kEarlierSentence) + "\" with the caret after it,"
                : field.target == EditorField::pasteOnly ? "field that takes only a paste"
                                                         : "text view") +
               " focused");
  return std::move(*editor);
}

std::expected<DictatedField, std::string> openField(RunSession& run, RunField which, bool refusedFirst,
                                                    DictationReport& report) {
  DictatedField field;
  field.showsText = which == RunField::shownPaste;
  const bool paste = which == RunField::pasteOnly || field.showsText;
  field.target = field.showsText ? EditorField::shownPaste : paste ? EditorField::pasteOnly : EditorField::text;
  if (which == RunField::gtk3Selection || which == RunField::qtSelection) {
    auto opened = openOtherEditor(run, which);
    if (!opened) return std::unexpected(opened.error());
    field.other = std::move(*opened);
  } else if (which == RunField::xterm || which == RunField::konsole) {
    auto opened = openTerminal(run, which);
    if (!opened) return std::unexpected(opened.error());
    field.terminal = std::move(*opened);
  } else {
    auto opened = openTestEditor(run, field, refusedFirst, report);
    if (!opened) return std::unexpected(opened.error());
    field.testEditor = std::move(*opened);
  }
  return field;
}

// What the person has of their own on the clipboard, which a paste borrows
// and gives back, and on xterm's run the text they selected last.
struct PersonsClipboards {
  std::unique_ptr<VelunorPlatform::Pasteboard> clipboard;
  ClipboardHolding offered;
  std::unique_ptr<VelunorPlatform::Pasteboard> primary;
  ClipboardHolding selected;
};

std::expected<PersonsClipboards, std::string> setClipboards(RunSession& run, RunField field) {
  PersonsClipboards lent;
  lent.clipboard = connectClipboard(run);
  if (!lent.clipboard) return std::unexpected("no clipboard on the session");
  if (run.setup.personsDisplay) {
    // On the person's own desktop what they copied stays theirs: the run
    // only reads it, to see it is the same after the dictation.
    lent.offered = clipboardHolding(*lent.clipboard);
    run.progress("clipboard   yours, left as it is (" + std::to_string(lent.offered.size()) + " types offered)");
  } else {
    const auto privateBytes = everyByte();
    auto persons = copiedText(kClipboardText);
    persons.emplace_back(std::string(kClipboardPrivateType), privateBytes);
    if (!offerOne(*lent.clipboard, persons)) return std::unexpected("the clipboard could not be set");
    // What the clipboard offers as the X server's clients see it.
    lent.offered = clipboardHolding(*lent.clipboard);
    if (lent.offered.size() < 2) return std::unexpected("the clipboard does not offer what was set");
    run.progress("clipboard   set to \"" + std::string(kClipboardText) + "\" and " +
                 std::to_string(privateBytes.size()) + " bytes of its own type");
  }
  // So has the text they selected last (on X11), which a paste into
  // xterm borrows as well. Set only for xterm: a program whose text is
  // selected lets go of its selection when another takes the primary
  // selection.
  lent.primary = field == RunField::xterm && !run.setup.personsDisplay ? connectPrimarySelection(run) : nullptr;
  if (lent.primary) {
    if (!offerOne(*lent.primary, copiedText(kSelectedText)))
      return std::unexpected("the primary selection could not be set");
    lent.selected = clipboardHolding(*lent.primary);
    if (lent.selected.empty()) return std::unexpected("the primary selection does not offer what was set");
    run.progress("selection   set to \"" + std::string(kSelectedText) + "\"");
  }
  return lent;
}

// The service held back from the release, as a computer too busy to run it
// holds it: it answers nothing until velunor has waited past its usual wait
// and its bar says the words are still coming instead of writing them up; a
// dictation that ended meanwhile shows something else there.
std::expected<void, std::string> heldBackUntilStillComing(RunSession& run) {
  run.service->holdBack(true);
  run.progress("service     held back from the release");
  std::string shown;
  // (A machine slow enough to pass the usual wait before the bar is
  // read shows the words still coming at once.)
  const bool writing = run.waitUntil([&] {
    shown = run.shownLabels();
    return run.showsLabel(kWritingItUp) || run.showsLabel(kStillComing) || run.app->hasExited();
  });
  if (writing) {
    (void)run.waitUntil([&] {
      shown = run.shownLabels();
      return run.showsLabel(kStillComing) || !run.showsLabel(kWritingItUp) || run.app->hasExited();
    });
  }
  const bool waiting = run.showsLabel(kStillComing);
  run.service->holdBack(false);
  if (!waiting) {
    return std::unexpected(
        std::string("while the service was held back velunor never said the words were still coming; it ") +
        (writing ? "said it was writing them up, then showed" : "shows") + shown);
  }
  run.progress("service     let go on once velunor's bar said \"" + std::string(kStillComing) + "\"");
  return {};
}

// The lines around the selected one in another program's text view.
std::string linesBefore() { return std::string(kFirstLine) + "\n"; }
std::string linesAfter() { return "\n" + std::string(kLastLine); }

// Everything the field holds now.
std::expected<std::string, std::string> readWhole(const RunSession& run, const DictatedField& field) {
  if (field.terminal) {
    std::ifstream typed(field.terminal->typed, std::ios::binary);
    if (!typed) return std::unexpected("the terminal's command keeps nothing");
    return std::string(std::istreambuf_iterator<char>(typed), {});
  }
  if (field.other) {
    const auto view = textViewOf(run, field.pid(), AccessibleWindows::Reading::afresh);
    if (!view) return std::unexpected("the editor shows no text view");
    return view->text;
  }
  auto state = field.testEditor->read(field.target);
  if (!state) return std::unexpected(state.error());
  return state->text;
}

// What the dictation put in the field, once it holds it: the test editor's
// field was empty, or held the earlier sentence; over a selection, the lines
// around it are there with something new between them (a replacement that
// deletes before it inserts passes through an empty line).
std::string writtenIn(const std::string& whole, const DictatedField& field) {
  if (field.showsText) return whole.starts_with(kEarlierSentence) ? whole.substr(kEarlierSentence.size()) : "";
  if (!field.other) return whole;
  if (whole == field.other->text) return {};
  const auto before = linesBefore();
  const auto after = linesAfter();
  if (whole.size() < before.size() + after.size() || !whole.starts_with(before) || !whole.ends_with(after)) return {};
  return whole.substr(before.size(), whole.size() - before.size() - after.size());
}

// The field reads back as the dictation should have left it.
bool readsBackRight(const DictationReport& report, const DictatedField& field) {
  if (field.other)
    return report.readBack == linesBefore() + report.written + linesAfter() &&
           report.written.find(kSelectedLine) == std::string::npos;
  // The dictation goes on from the sentence before it as typed: one
  // space, then a capital.
  if (field.showsText)
    return report.readBack == std::string(kEarlierSentence) + report.written && report.written.size() > 2 &&
           report.written[0] == ' ' && std::isupper(static_cast<unsigned char>(report.written[1]));
  // A keystroke the terminal does not paste with reaches the program in it
  // as a control character.
  if (field.terminal)
    return report.readBack == report.written && !words(report.written).empty() &&
           std::ranges::none_of(report.written, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  return report.readBack == report.written;
}

// The clipboard, and on xterm's run the primary selection, are the
// person's again once the write is done.
bool givenBack(RunSession& run, PersonsClipboards& lent) {
  ClipboardHolding held;
  bool back = run.waitUntil([&] { return (held = clipboardHolding(*lent.clipboard)) == lent.offered; });
  if (!back) {
    std::string seen;
    for (const auto& [type, bytes] : held) seen += " [" + type + " " + std::to_string(bytes.size()) + " bytes]";
    run.progress("clipboard   holds" + (seen.empty() ? std::string(" nothing readable") : seen));
  }
  if (lent.primary) {
    ClipboardHolding now;
    const bool selectionBack = run.waitUntil([&] { return (now = clipboardHolding(*lent.primary)) == lent.selected; });
    const auto text = now.find(std::string(VelunorPlatform::pasteboardTextType));
    run.progress(selectionBack
                     ? "selection   back as it was"
                     : "selection   holds \"" +
                           (text != now.end() ? std::string(text->second.begin(), text->second.end()) : std::string()) +
                           "\"");
    back = back && selectionBack;
  }
  return back;
}

void closeField(DictatedField& field) {
  if (field.testEditor) {
    (void)field.testEditor->quit();
  } else if (field.terminal) {
    field.terminal->process->stop(deadlineIn(std::chrono::seconds(30)));
  } else {
    field.other->process->stop(deadlineIn(std::chrono::seconds(30)));
  }
}

// The person holds the key and speaks once velunor listens (its recording
// takes from the microphone).
std::expected<void, std::string> holdAndSpeak(RunSession& run, MicrophoneFeed& feed) {
  if (!run.user->key(run.talkKey.keysym, true))
    return std::unexpected("the keyboard has no " + std::string(run.talkKey.shown));
  run.progress("key down    " + std::string(run.talkKey.shown) + ", held while the microphone says \"" +
               run.setup.said + "\" (" + std::to_string(feed.speechLength().count()) + " ms)");
  if (!run.waitUntil([&] { return feed.beingRead() || feed.failed() || run.app->hasExited(); }) || !feed.beingRead()) {
    const auto status = run.statusLine();
    return std::unexpected("velunor never listened to the microphone while the key was down; it shows" +
                           run.shownLabels() + (status.empty() ? "" : "; its status item says \"" + status + "\""));
  }
  feed.speak();
  if (!run.waitUntil([&] { return feed.heard() || feed.failed(); }) || feed.failed())
    return std::unexpected(std::string("the microphone's pipe took no sound") +
                           (feed.failed() ? " (it could not be written)" : " (the sound server stopped reading it)"));
  return {};
}

// The key let go after the sentence, and on a late service's run the
// service held back until velunor says the words are still coming; the
// time of the release.
std::expected<std::chrono::steady_clock::time_point, std::string> letGo(RunSession& run) {
  run.pause(kHeldAfterSpeech);
  run.user->key(run.talkKey.keysym, false);
  const auto released = std::chrono::steady_clock::now();
  run.progress("key up");
  if (run.setup.lateService) {
    if (auto held = heldBackUntilStillComing(run); !held) return std::unexpected(held.error());
  }
  return released;
}

// What the dictation wrote in the field, once it is there, and how long
// after the release it came; nothing written says what velunor shows, what
// the field holds and how the service's log ends.
std::expected<std::string, std::string> waitForWritten(RunSession& run, const DictatedField& field,
                                                       std::chrono::steady_clock::time_point released,
                                                       DictationReport& report) {
  std::string written;
  const bool wrote = run.waitUntil([&] {
    if (const auto whole = readWhole(run, field)) written = writtenIn(*whole, field);
    return !written.empty() || run.app->hasExited();
  });
  report.releaseToWrite =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - released);
  if (wrote && !written.empty()) return written;
  std::string told;
  const auto& lines = run.service->lines();
  for (std::size_t at = lines.size() > 8 ? lines.size() - 8 : 0; at < lines.size(); ++at) told += " | " + lines[at];
  const auto whole = readWhole(run, field);
  return std::unexpected("nothing was written; velunor shows" + run.shownLabels() +
                         (whole ? "; the field holds \"" + *whole + "\"" : std::string()) +
                         "; the service's log ends:" + told);
}

// The road the text took into the field: the test editor reports a paste's
// keystroke; elsewhere a paste changed the clipboard's owner.
std::string roadTaken(DictatedField& field, const PersonsClipboards& lent,
                      VelunorPlatform::OwnerChange clipboardOwner) {
  if (field.testEditor) {
    bool pasted = false;
    for (const auto& line : field.testEditor->takeReports())
      if (line.starts_with("key v ") && line.find("control") != std::string::npos) pasted = true;
    return pasted ? "the paste" : "the accessibility write";
  }
  return lent.clipboard->lastOwnerChange() != clipboardOwner ? "the paste" : "the accessibility write";
}

// The field read back and checked against what was written and said.
std::expected<void, std::string> readBackField(const RunSession& run, const DictatedField& field,
                                               DictationReport& report) {
  auto readBack = readWhole(run, field);
  if (!readBack) return std::unexpected(readBack.error());
  report.readBack = *readBack;
  if (field.other) report.replaced = std::string(kSelectedLine);
  report.verified = readsBackRight(report, field);
  report.wordErrorRate = wordErrorRate(run.setup.said, report.written);
  return {};
}

}  // namespace

std::expected<DictationReport, std::string> dictate(RunSession& run, RunField which, bool refusedFirst) {
  DictationReport report;
  report.field = which;
  auto opened = openField(run, which, refusedFirst, report);
  if (!opened) return std::unexpected(opened.error());
  auto& field = *opened;
  auto lent = setClipboards(run, which);
  if (!lent) return std::unexpected(lent.error());

  const auto speech = speechAt(run.setup.speech, testing::DesktopSession::microphoneRate);
  if (speech.empty()) return std::unexpected("the spoken sentence " + run.setup.speech.string() + " is unreadable");
  MicrophoneFeed feed(run.setup.session.microphonePipe(), testing::DesktopSession::microphoneRate, speech);
  if (field.testEditor) field.testEditor->takeReports();
  // A paste takes the clipboard: it changes hands before the paste
  // keystroke and again when it is given back.
  const auto clipboardOwner = lent->clipboard->lastOwnerChange();
  if (auto spoken = holdAndSpeak(run, feed); !spoken) return std::unexpected(spoken.error());
  if (run.setup.microphonePulled)
    return pulledMidHold(run, std::move(report), feed, *lent->clipboard, lent->offered, field.testEditor.get(),
                         field.target);
  const auto released = letGo(run);
  if (!released) return std::unexpected(released.error());

  auto written = waitForWritten(run, field, *released, report);
  if (!written) return std::unexpected(written.error());
  report.written = std::move(*written);
  report.road = roadTaken(field, *lent, clipboardOwner);
  if (auto read = readBackField(run, field, report); !read) return std::unexpected(read.error());
  // The earlier notice is gone once a dictation has written its text; it
  // never stays past its own time on screen either, so the wait ends.
  if (!report.earlierNotice.empty())
    report.earlierNoticeGone = run.waitUntil([&] { return !run.showsLabel(report.earlierNotice); });
  report.heard = run.heard();
  report.clipboardBack = givenBack(run, *lent);
  closeField(field);
  return report;
}

}  // namespace VelunorApp::LinuxRun
