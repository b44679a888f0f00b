#include "facilities.hpp"

namespace VelunorPlatform::Simulated {

NotificationCenter::Token WorldCenter::addObserver(std::string_view name, std::function<void()> handler) {
  world_->requireMain("notification centre");
  observers_[++next_] = {std::string(name), std::make_shared<std::function<void()>>(std::move(handler))};
  return next_;
}

void WorldCenter::removeObserver(Token token) {
  world_->requireMain("notification centre");
  observers_.erase(token);
}

void WorldCenter::post(std::string_view name) {
  for (const auto& entry : observers_) {
    const auto& observer = entry.second;
    if (observer.first != name) continue;
    // The observer must still be registered when the notification arrives:
    // its removal releases the handler.
    world_->queue().post([handler = std::weak_ptr(observer.second)] {
      if (auto live = handler.lock()) (*live)();
    });
  }
}

std::shared_ptr<RunningApplication> WorldWorkspace::runningApplication(std::int32_t pid) {
  auto* application = world_->applicationWithPid(pid);
  if (!application) return nullptr;
  return application->running_;
}

std::vector<std::shared_ptr<RunningApplication>> WorldWorkspace::runningApplications() {
  std::vector<std::shared_ptr<RunningApplication>> list;
  for (const auto& application : world_->applications_)
    if (!application->terminated_) list.push_back(application->running_);
  return list;
}

std::shared_ptr<RunningApplication> WorldWorkspace::frontmostApplication() {
  auto* front = world_->frontmost_;
  if (!front || front->terminated_) return nullptr;
  return front->running_;
}

std::int32_t WorldWorkspace::ownProcessIdentifier() { return world_->own_->pid_; }

bool WorldWorkspace::openURL(std::string_view url) {
  if (world_->refuseURLs_) {
    world_->record("open refused " + std::string(url));
    return false;
  }
  world_->record("open " + std::string(url));
  world_->openedURLs_.emplace_back(url);
  return true;
}

std::optional<std::string> WorldWorkspace::urlForApplication(std::string_view bundleIdentifier) {
  for (const auto& application : world_->applications_)
    if (application->setup_.bundleIdentifier == bundleIdentifier) return application->setup_.bundleLocation;
  return std::nullopt;
}

std::optional<ApplicationEntry> WorldWorkspace::applicationEntry(std::string_view location) {
  for (const auto& application : world_->applications_) {
    if (application->setup_.bundleLocation != location) continue;
    return ApplicationEntry{application->setup_.bundleIdentifier, application->setup_.name, std::nullopt};
  }
  return std::nullopt;
}

void WorldWorkspace::runOpenPanel(const OpenPanelRequest& request,
                                  std::function<void(std::optional<std::string> chosen)> handler) {
  world_->requireMain("open panel");
  world_->record("open panel in " + request.directory);
  world_->queue().post([handler = std::move(handler), chosen = world_->openPanelAnswer_] { handler(chosen); });
}

}  // namespace VelunorPlatform::Simulated
