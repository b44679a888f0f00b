#include <algorithm>

#include "facilities.hpp"

namespace VelunorPlatform::Simulated {

namespace {

// How the log names each event.
const char* eventName(ElementEvent event) noexcept {
  static constexpr const char* names[] = {"focused element changed",
                                          "focused window changed",
                                          "value changed",
                                          "destroyed",
                                          "title changed",
                                          "activated",
                                          "deactivated"};
  return names[static_cast<std::size_t>(event)];
}

// The element and the application a handle names while both are there.
Element* liveNode(const AccessibilityElement& handle) {
  auto* reference = dynamic_cast<ElementReference*>(handle.reference());
  if (!reference || !reference->node) return nullptr;
  auto* node = reference->node;
  if (node->isDestroyed() || node->application().isTerminated()) return nullptr;
  return node;
}

}  // namespace

ElementRead<void> ElementWatch::add(const AccessibilityElement& element, ElementEvent event) {
  world_->requireMain("accessibility");
  const auto* node = liveNode(element);
  if (!node || node->identity_ != element.reference()->identity())
    return std::unexpected(ElementReadFailure::invalidElement);
  if (const auto& accepted = node->application().accepted_; accepted && !accepted->contains(event))
    return std::unexpected(ElementReadFailure::notImplemented);
  registered_.insert({node->identity_, event});
  return {};
}

bool ElementWatch::remove(const AccessibilityElement& element, ElementEvent event) {
  world_->requireMain("accessibility");
  const auto* reference = element.reference();
  return reference != nullptr && registered_.erase({reference->identity(), event}) > 0;
}

std::expected<std::shared_ptr<ElementWatch>, ElementReadFailure> World::watch(std::int32_t pid,
                                                                              ElementWatch::Handler handler) {
  requireMain("accessibility");
  if (!trusted_) return std::unexpected(ElementReadFailure::apiDisabled);
  if (!applicationWithPid(pid)) return std::unexpected(ElementReadFailure::invalidElement);
  auto watch = std::shared_ptr<ElementWatch>(new ElementWatch(*this, pid, std::move(handler)));
  std::erase_if(watches_, [](const auto& weak) { return weak.expired(); });
  watches_.push_back(watch);
  return watch;
}

std::size_t World::attachedObservers() const {
  return static_cast<std::size_t>(std::count_if(watches_.begin(), watches_.end(), [](const auto& weak) {
    const auto watch = weak.lock();
    return watch && watch->delivering_;
  }));
}

void World::notify(const Element& element, ElementEvent event) {
  record(std::string("notify ") + eventName(event) + " " +
         (element.identifier_.empty() ? std::string(roleName(element.role_)) : element.identifier_));
  const auto pid = element.application().pid();
  const auto identity = element.identity_;
  for (const auto& weak : watches_) {
    const auto watch = weak.lock();
    if (!watch || watch->pid_ != pid || !watch->registered_.contains({identity, event})) continue;
    queue_->post([weak, identity, event, subject = handle(element)] {
      // A watch stopped on the way delivers nothing more.
      const auto live = weak.lock();
      if (!live || !live->delivering_ || !live->registered_.contains({identity, event})) return;
      const auto handler = live->handler_;
      handler(subject, event);
    });
  }
}

}  // namespace VelunorPlatform::Simulated
