#pragma once

#include <functional>
#include <memory>

#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/screen_stores.hpp"
#include "VelunorPresentation/setup_control.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

namespace VelunorPresentation {

// The main window's snippets pane: the top bar with the search field and
// the add button, the intro line, then the list of snippets beside the
// snippet editor or the placeholder (the list alone when there is neither),
// and the question the core asks over it. It draws the store's state as it
// is and sends its intents through the store and nothing else; a change of
// the state's announcement to a present text is posted to `announcer` when
// there is one. Main thread only.
struct SnippetsPane {
  std::shared_ptr<SnippetsStore> store;
  VelunorPlatform::MainQueue& main;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  VelunorPlatform::Views::Node body() const;
};

// The form of one snippet: its title, the trigger field and its note, the
// expansion text, the core's counter and notice, and the buttons, delete
// first at the left. Both inputs keep what was typed while the core catches
// up and send every distinct edit. The editor checks nothing itself.
struct SnippetEditorView {
  VelunorCore::SnippetEditor editor;
  std::function<void(const VelunorCore::SnippetsIntent&)> perform;
  VelunorPlatform::Views::Node body() const;
};

// One of the editor's buttons: destructive for a delete, prominent for the
// primary control and bordered otherwise; a non-primary control that backs
// out answers Escape, and none answers Return. Busy shows a spinner before
// the title without disabling it.
struct EditorButton {
  SetupControl<VelunorCore::SnippetsIntent> control;
  std::function<void(const VelunorCore::SnippetsIntent&)> perform;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation
