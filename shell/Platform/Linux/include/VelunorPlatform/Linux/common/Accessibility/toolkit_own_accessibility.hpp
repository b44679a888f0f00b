#pragma once

#include <memory>

#include "VelunorPlatform/Accessibility/own_accessibility.hpp"

namespace VelunorPlatform::Linux {

// This process's text views on the accessibility bus: the toolkit's own
// widgets are there already, with their text, selection and focus, so a
// view has nothing more to tell. Main thread.
class ToolkitOwnAccessibility final : public OwnAccessibility {
 public:
  std::unique_ptr<OwnTextElement> textElement(OwnTextElementSetup) override {
    struct Shown final : OwnTextElement {
      void show(const OwnTextContent&) override {}
      void focused() override {}
    };
    return std::make_unique<Shown>();
  }
};

}  // namespace VelunorPlatform::Linux
