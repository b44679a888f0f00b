#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace VelunorPlatform {

// What one of this process's text views holds, as accessibility shows it:
// the text in UTF-8 and the selection, a location and a length in bytes of
// that text.
struct OwnTextContent {
  std::string text;
  std::size_t selectionLocation = 0;
  std::size_t selectionLength = 0;
  friend bool operator==(const OwnTextContent&, const OwnTextContent&) = default;
};

// A text view of this process as an element of its window, for as long as
// the handle lives. Main thread.
class OwnTextElement {
 public:
  virtual ~OwnTextElement() = default;
  // The view's text or selection changed inside the process.
  virtual void show(const OwnTextContent& content) = 0;
  // The view became its window's first responder: the element is now its
  // application's focused element.
  virtual void focused() = 0;
};

// How a text view enters accessibility: the window it is in, its
// identifier, label and content, and what a client's change of its text is
// handed to (a user edit of the view, with the selection after it).
struct OwnTextElementSetup {
  std::string window;
  std::string identifier;
  std::string label;
  OwnTextContent content;
  std::function<void(const OwnTextContent&)> edited;
};

// This process's own views as the system's accessibility shows them to every
// client, this process's own target capture among them: each text view
// enters while it is in a window. Main thread.
class OwnAccessibility {
 public:
  virtual ~OwnAccessibility() = default;
  virtual std::unique_ptr<OwnTextElement> textElement(OwnTextElementSetup setup) = 0;
};

}  // namespace VelunorPlatform
