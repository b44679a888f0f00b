#pragma once

#include <string>
#include <utility>

#include "VelunorPlatform/Views/Layout/text_metrics.hpp"
#include "VelunorPlatform/Views/Measure/ideal_size.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPlatform/Windows/view.hpp"

namespace VelunorPlatform::Views {

// A platform view that hosts declarative content, whatever its root.
class HostedContent : public VelunorPlatform::View {
 public:
  virtual ViewWindow& content() noexcept = 0;
  virtual const ViewWindow& content() const noexcept = 0;
};

// A platform view whose content is a declarative root view (a value with a
// `body()` answering its node): the root is rendered into the view's own
// window of views, kept while it stays, and rendered afresh when it is
// replaced. Its hosted text views are shown to `accessibility` when there
// is one, which outlives the view. Main thread.
template <typename Root>
class HostingView : public HostedContent {
 public:
  HostingView(MainQueue& queue, HostClock& clock, std::string name, Root root, Environment environment = {},
              OwnAccessibility* accessibility = nullptr)
      : root_(std::move(root)),
        content_(
            queue, clock, std::move(name), [this] { return root_.body(); }, std::move(environment), accessibility) {}

  const Root& rootView() const noexcept { return root_; }
  void setRootView(Root root) {
    root_ = std::move(root);
    ++replacements_;
    content_.render();
  }
  // How often the root was replaced since the view was made.
  std::size_t rootReplacements() const noexcept { return replacements_; }

  ViewWindow& content() noexcept override { return content_; }
  const ViewWindow& content() const noexcept override { return content_; }
  // The size the content needs with nothing proposed, texts measured by
  // `metrics`.
  Size fittingSize(const TextMetrics& metrics) const { return idealSize(content_.root(), metrics); }

 private:
  Root root_;
  std::size_t replacements_ = 0;
  ViewWindow content_;
};

}  // namespace VelunorPlatform::Views
