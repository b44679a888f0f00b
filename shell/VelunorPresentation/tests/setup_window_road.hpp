#pragma once

// The setup window over the setup screen of a test core, as the
// application shows it: the window, its section and every view run on the
// core fixture's main thread, and the test waits on what the window shows,
// woken by each change the section's store applies.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_window.hpp"
#include "main_changes.hpp"
#include "screens/setup_fixture.hpp"

namespace VelunorPresentation::Testing {

struct SetupWindowRoad : VelunorCore::testing::screens::ServedSetup {
  // Shows the section that `make` makes on main, its window's elements
  // given to `accessibility` when there is one.
  void open(const std::function<std::shared_ptr<SetupSection>()>& make,
            VelunorPlatform::OwnAccessibility* accessibility = nullptr) {
    main.run([&] {
      section = make();
      section->store->onChange = [this, own = section->store->onChange](const VelunorCore::SetupScreenState& state) {
        own(state);
        changes.told();
      };
      window = std::make_unique<VelunorPlatform::Views::ViewWindow>(
          main.queue, windowClock, "setup",
          [this] {
            return SetupWindow{section, &announcer}.body();
          },
          VelunorPlatform::Views::Environment{}, accessibility);
      probe = std::make_unique<VelunorPlatform::Views::Probe>(main.queue, *window);
    });
  }
  void TearDown() override {
    main.run([&] {
      probe.reset();
      window.reset();
      section.reset();
    });
    ServedSetup::TearDown();
  }

  // Waits until the window shows an enabled element with the identifier.
  bool shows(const std::string& identifier) {
    const bool shown = changes.waitUntil([&] {
      if (!probe->exists(identifier)) return false;
      const auto* element = window->find(probe->find(identifier).identity);
      return element && element->environment.enabled;
    });
    if (!shown) {
      ADD_FAILURE() << "never shown: " << identifier << "; "
                    << main.run([&] { return VelunorCore::testing::screens::described(section->state()); });
    }
    return shown;
  }
  bool press(const std::string& identifier) {
    return shows(identifier) && main.run([&] { return window->press(probe->find(identifier).identity); });
  }
  bool type(const std::string& identifier, const std::string& text) {
    return shows(identifier) && main.run([&] { return window->edit(probe->find(identifier).identity, text); });
  }
  bool focusedOn(const std::string& identifier) {
    return main.run([&] { return window->focusedIdentity() == probe->find(identifier).identity; });
  }

  VelunorPlatform::Simulated::ManualHostClock windowClock;
  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  std::shared_ptr<SetupSection> section;
  std::unique_ptr<VelunorPlatform::Views::ViewWindow> window;
  std::unique_ptr<VelunorPlatform::Views::Probe> probe;
  MainChanges changes{main};
};

}  // namespace VelunorPresentation::Testing
