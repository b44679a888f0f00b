#include "VelunorScreenSupport/pane_screens.hpp"

#include <type_traits>
#include <variant>

#include "VelunorCore/generated/window_chrome_objects.hpp"

namespace VelunorScreenSupport {

namespace {

template <typename Store, typename Intent>
void sendTo(const Store& store, const Intent& intent) {
  if (store) store->send(intent);
}

}  // namespace

void PaneScreens::send(const VelunorCore::PaneEvent& event, const VelunorCore::PaneLayout& layout) const {
  using Signal = VelunorCore::PaneSignal;
  const bool snippetsOffered = snippets && snippets->state().offered;
  for (const auto& signal : VelunorCore::paneSignals(event, layout, snippetsOffered)) {
    std::visit(
        [this](const auto& to) {
          using Pane = std::decay_t<decltype(to)>;
          if constexpr (std::is_same_v<Pane, Signal::home>) {
            sendTo(home, to.intent);
          } else if constexpr (std::is_same_v<Pane, Signal::dictionary>) {
            sendTo(dictionary, to.intent);
          } else if constexpr (std::is_same_v<Pane, Signal::snippets>) {
            sendTo(snippets, to.intent);
          } else if constexpr (std::is_same_v<Pane, Signal::templates>) {
            sendTo(templates, to.intent);
          } else if constexpr (std::is_same_v<Pane, Signal::settings>) {
            sendTo(settings, to.intent);
          } else {
            sendTo(account, to.intent);
          }
        },
        signal.value);
  }
}

}  // namespace VelunorScreenSupport
