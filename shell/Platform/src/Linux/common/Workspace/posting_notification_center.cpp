#include "common/Workspace/posting_notification_center.hpp"

#include <vector>

namespace VelunorPlatform::Linux {

NotificationCenter::Token PostingNotificationCenter::addObserver(std::string_view name, std::function<void()> handler) {
  observers_[++next_] = {std::string(name), std::make_shared<std::function<void()>>(std::move(handler))};
  return next_;
}

void PostingNotificationCenter::removeObserver(Token token) { observers_.erase(token); }

void PostingNotificationCenter::post(std::string_view name) {
  // An observer may add or remove observers, this one included.
  std::vector<std::weak_ptr<std::function<void()>>> called;
  for (const auto& [token, observer] : observers_)
    if (observer.name == name) called.push_back(observer.handler);
  for (const auto& weak : called)
    if (auto handler = weak.lock()) (*handler)();
}

}  // namespace VelunorPlatform::Linux
