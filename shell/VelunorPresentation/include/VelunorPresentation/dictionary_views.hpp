#pragma once

#include <functional>
#include <memory>
#include <string>

#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/screen_stores.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

namespace VelunorPresentation {

// The main window's dictionary pane: the top bar with the search field and
// the add button, then what the core has of the words (a spinner while it
// reads, a message with its buttons, the empty text or the card of words)
// with the foot of notices, buttons and refresh. Over it the word sheet,
// presented while the drawn state has a sheet, and the delete question.
// It draws the store's state as it is and sends its intents through the
// store and nothing else; a change of the state's announcement to a present
// text is posted to `announcer` when there is one. Main thread only.
struct DictionaryPane {
  std::shared_ptr<DictionaryStore> store;
  VelunorPlatform::MainQueue& main;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  VelunorPlatform::Views::Node body() const;
};

// The word sheet's content over the store's current state: the sheet's
// view, 380 points wide and always light, or nothing once the state has no
// sheet (while the presentation closes).
struct DictionarySheetHost {
  std::shared_ptr<DictionaryStore> store;
  VelunorPlatform::MainQueue& main;
  VelunorPlatform::Views::Node body() const;
};

// The sheet in which a word is typed: its title, sentence and label, the
// spelling field (which keeps what was typed while the core catches up),
// the core's notice and its buttons. Return presses an enabled primary
// button; Escape the one that backs out, whatever its role.
struct DictionarySheetView {
  VelunorCore::DictionarySheet sheet;
  std::function<void(const std::string&)> changed;
  std::function<void(const VelunorCore::DictionaryIntent&)> perform;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation
