#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Runtime/accessibility_tree.hpp"
#include "frame_rules.hpp"
#include "page_writer.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform {
class SystemSymbols;
}  // namespace VelunorPlatform

namespace VelunorPresentation::Testing {

// Writes the window's page as it shows now, with the identifiers it
// carries and the texts it must show, and checks it by the strict parse.
inline void checkPage(const VelunorPlatform::Views::ViewWindow& window, const std::string& state,
                      VelunorPlatform::Views::Size size, const std::vector<std::string>& texts,
                      const VelunorPlatform::SystemSymbols* symbols = nullptr) {
  namespace Views = VelunorPlatform::Views;
  Views::PageOptions options;
  options.contentSize = size;
  options.symbols = symbols;
  std::vector<std::string> identifiers;
  Views::Testing::collectIdentifiers(Views::accessibilityTree(window.root()), identifiers);
  const auto written = Views::Testing::writePage(window, state, options, identifiers, texts);
  EXPECT_EQ(Views::Testing::parsePage(written), 0) << written;
}

// Pages of a window, each written where the browser run of the view layer
// loads it and checked here by a strict parse, with the identifiers it
// carries and the texts it must show.
class PageFixture : protected VelunorPlatform::Views::Testing::ViewsFixture {
 protected:
  void writeChecked(const std::string& windowName, const std::string& state,
                    std::function<VelunorPlatform::Views::Node()> body, VelunorPlatform::Views::Size size,
                    const std::vector<std::string>& texts) {
    namespace Views = VelunorPlatform::Views;
    window_ = std::make_unique<Views::ViewWindow>(queue_, clock_, windowName, std::move(body));
    probe_ = std::make_unique<Views::Probe>(queue_, *window_);
    probe_->settle();
    checkPage(*window_, state, size, texts);
    size_ = size;
    state_ = windowName + "/" + state;
  }

  // The last page written, laid out as it was drawn, against the rules.
  void expectFrames(const std::vector<VelunorPlatform::Views::Testing::FrameRule>& rules) const {
    VelunorPlatform::Views::Testing::expectFrames(*window_, size_, rules, state_);
  }

  VelunorPlatform::Views::Size size_;
  std::string state_;
};

}  // namespace VelunorPresentation::Testing
