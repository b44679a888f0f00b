#pragma once

#include <memory>

#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"

namespace VelunorPresentation {

// A platform text view bridged among the declarative views: `Field` makes
// its coordinator and its scroll view once, when the node first appears,
// and is told of every later build through `updateView`. The made view is
// kept with its coordinator for as long as the node keeps its identity.
template <typename Field>
VelunorPlatform::Views::Node representedTextView(const Field& field) {
  namespace Views = VelunorPlatform::Views;
  using Coordinator = typename Field::Coordinator;
  struct Made {
    std::shared_ptr<Coordinator> coordinator;
    Views::HostedScrollView view;
  };
  return Views::dynamic([field](Views::BuildContext& context) {
    const auto made = context.state<std::shared_ptr<Made>>("made", std::make_shared<Made>()).get();
    if (!made->coordinator) {
      made->coordinator = field.makeCoordinator();
      made->view = field.makeView(made->coordinator);
    }
    field.updateView(made->view, *made->coordinator);
    const auto& view = made->view.documentView;
    return Views::hostedTextView(view)
        .accessibilityIdentifier(view->accessibilityIdentifier)
        .accessibilityLabel(view->accessibilityLabel);
  });
}

}  // namespace VelunorPresentation
