#include "facilities.hpp"

namespace VelunorPlatform::Simulated {

// The watch must still last when the event arrives: its end releases the
// handler.
WorldEvents::WorldEvents(World& world)
    : world_(&world), hub_([&world](std::function<void()> call) { world.queue().post(std::move(call)); }) {}

DesktopEvents::Token WorldEvents::watch(DesktopEvent event, std::function<void()> handler) {
  world_->requireMain("desktop events");
  return hub_.watch(event, std::move(handler));
}

void WorldEvents::unwatch(Token token) {
  world_->requireMain("desktop events");
  hub_.unwatch(token);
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
    if (application->setup_.bundleIdentifier == bundleIdentifier) return application->setup_.desktopFile;
  return std::nullopt;
}

std::optional<ApplicationEntry> WorldWorkspace::applicationEntry(std::string_view location) {
  for (const auto& application : world_->applications_) {
    if (application->setup_.desktopFile != location) continue;
    return ApplicationEntry{application->setup_.bundleIdentifier, application->setup_.name};
  }
  return std::nullopt;
}

void WorldWorkspace::runFileChooser(const FileChooserRequest& request,
                                    std::function<void(std::optional<std::string> chosen)> handler) {
  world_->requireMain("open panel");
  world_->record("open panel in " + request.directory);
  world_->queue().post([handler = std::move(handler), chosen = world_->openPanelAnswer_] { handler(chosen); });
}

}  // namespace VelunorPlatform::Simulated
