#pragma once

#include <string>
#include <vector>

#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "bar_fixture.hpp"
#include "page_fixture.hpp"

namespace VelunorPresentation::Testing {

// The bar's pages, each the panel's hosting view as it shows a state,
// written where the browser run of the view layer loads it and checked by
// a strict parse.
class BarPages : protected BarFixture {
 protected:
  void page(const std::string& name, VelunorCore::BarState state, const std::vector<std::string>& texts,
            float metered = 0) {
    start(std::move(state));
    level_->observer()->level(metered);
    while (queue_.poll() > 0) {
    }
    auto& window = bar_->host().content();
    window.render();
    checkPage(window, name, {bar_->panel().frame().width, bar_->panel().frame().height}, texts, &symbols_);
  }
  VelunorPlatform::DrawnSymbols symbols_;
};

}  // namespace VelunorPresentation::Testing
