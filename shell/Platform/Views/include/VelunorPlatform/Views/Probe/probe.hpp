#pragma once

#include <string>

#include "VelunorPlatform/Views/Runtime/window.hpp"

namespace VelunorPlatform::Views {

// Acts on a window as a user would, finding elements by accessibility
// identifier; each action goes through the window's input entry points and
// then lets the main queue run until it is idle. A missing or ambiguous
// identifier fails with std::logic_error naming it.
class Probe {
 public:
  Probe(MainQueue& queue, ViewWindow& window) : queue_(queue), window_(window) {}

  const Element& find(const std::string& identifier) const;
  bool exists(const std::string& identifier) const;
  std::string text(const std::string& identifier) const;  // a field's text, or a text's characters

  bool press(const std::string& identifier);
  bool type(const std::string& identifier, const std::string& text);  // one edit replacing the text
  bool submit(const std::string& identifier);
  bool toggle(const std::string& identifier);
  bool pick(const std::string& identifier, const std::string& tag);
  bool chooseMenuEntry(const std::string& identifier, const std::string& entryLabel);
  bool focus(const std::string& identifier);
  void blur();
  void hover(const std::string& identifier);
  void unhover();
  bool key(const KeyPress& press);
  bool dismiss();

  // Runs the main queue's ready work until none is left.
  void settle();

 private:
  template <typename Action>
  auto act(Action action) {
    auto result = action();
    settle();
    return result;
  }

  MainQueue& queue_;
  ViewWindow& window_;
};

}  // namespace VelunorPlatform::Views
