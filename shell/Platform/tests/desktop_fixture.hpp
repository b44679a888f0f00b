#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorPlatform::Simulated::testing {

// A desktop with one editor in front of this process: a document window
// with two fields and an Edit menu whose paste item pastes. The test's own
// thread is the main thread.
class Desktop : public ::testing::Test {
 protected:
  Desktop()
      : editor_(world_.addApplication({"com.example.editor", "Editor", 501, {}})),
        window_(editor_.window("Document")),
        body_(window_.addTextField("body", u"Hello world")),
        title_(window_.addTextField("title", u"Draft")),
        paste_(editor_.menu("Edit").addMenuItem("Paste", u'V', 0, true).pastes()) {
    queue_.poll();
    world_.user().click(body_);
    queue_.poll();
  }

  // The handle of the application's focused element (the editor's when none
  // is named), as a client reaches it.
  AccessibilityElement focused() { return focusedIn(editor_); }
  AccessibilityElement focusedIn(Application& application) {
    const auto asked = world_.ask(world_.application(application.pid()), Ask::focusedElement);
    auto* element = asked ? (*asked)->application().focusedElement() : nullptr;
    return element ? world_.handle(*element) : AccessibilityElement();
  }
  // A client's write of the selected text, once it reached the element.
  std::expected<void, ElementWriteFailure> write(const AccessibilityElement& handle, std::u16string text) {
    const auto reached = world_.reach(handle);
    if (!reached) return std::unexpected(ElementWriteFailure::other);
    return (*reached)->writeSelectedText(std::move(text));
  }
  // A client's read of the field's text.
  std::u16string textOf(const AccessibilityElement& handle) {
    const auto asked = world_.ask(handle, Ask::text);
    return asked ? (*asked)->text() : std::u16string();
  }
  // Runs what the main queue holds: the notifications delivered so far.
  void drain() { queue_.poll(); }

  MainQueue queue_;
  World world_{queue_};
  Application& editor_;
  Element& window_;
  Element& body_;
  Element& title_;
  Element& paste_;
};

// Records the events a watch hears, in order.
struct Heard {
  std::vector<ElementEvent> events;
  std::vector<AccessibilityElement> elements;
  ElementWatch::Handler handler() {
    return [this](const AccessibilityElement& element, ElementEvent event) {
      events.push_back(event);
      elements.push_back(element);
    };
  }
};

}  // namespace VelunorPlatform::Simulated::testing
