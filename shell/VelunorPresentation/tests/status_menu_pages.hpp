#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Simulated/tray_server.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPlatform/Views/Render/menu_view.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPresentation/velunor_status_item.hpp"
#include "menu_fixture.hpp"
#include "frame_rules.hpp"
#include "page_writer.hpp"

namespace VelunorPresentation::Testing {

// The open status menu as the core computes it for chosen facts, each a
// page that the strict parse checks here and the browser run shoots.
class StatusMenuPages : protected MenuFixture {
 protected:
  void start() { item_ = std::make_unique<VelunorStatusItem>(bar_, symbols_, make()); }
  void page(const std::string& name, const std::vector<std::string>& texts, const std::string& submenu = {},
            const std::vector<VelunorPlatform::Views::Testing::FrameRule>& rules = {}) {
    ASSERT_TRUE(bar_.open(*item_->item()));
    if (!submenu.empty()) {
      ASSERT_TRUE(bar_.openSubmenu(submenu));
    }
    std::vector<std::string> ids;
    for (const auto& menu : bar_.openMenus()) {
      for (const auto& entry : menu->items()) {
        if (entry->identifier) ids.push_back(*entry->identifier);
      }
    }
    const auto open = bar_.openMenus();
    VelunorPlatform::Views::ViewWindow window(queue_, clock_, "status-menu", [&] {
      return VelunorPlatform::Views::openMenuView(*item_->item(), open, bar_.appearance());
    });
    window.render();
    VelunorPlatform::Views::PageOptions options;
    options.contentSize = {submenu.empty() ? 340.0 : 640.0, 520};
    options.symbols = &symbols_;
    const auto written = VelunorPlatform::Views::Testing::writePage(window, name, options, ids, texts);
    EXPECT_EQ(VelunorPlatform::Views::Testing::parsePage(written), 0) << written;
    if (!rules.empty())
      VelunorPlatform::Views::Testing::expectFrames(window, options.contentSize, rules, "status-menu/" + name);
  }

  VelunorPlatform::Simulated::TrayServer bar_;
  VelunorPlatform::DrawnSymbols symbols_;
  VelunorPlatform::Simulated::ManualHostClock clock_;
  std::unique_ptr<VelunorStatusItem> item_;
};

}  // namespace VelunorPresentation::Testing
