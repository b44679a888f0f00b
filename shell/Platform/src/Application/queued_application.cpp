#include "VelunorPlatform/Application/queued_application.hpp"

#include <utility>

namespace VelunorPlatform {

QueuedApplication::QueuedApplication(MainQueue& queue, ApplicationInformation info,
                                     std::vector<std::string> cachesDirectories,
                                     std::vector<std::string> applicationSupportDirectories)
    : queue_(&queue),
      info_(std::move(info)),
      caches_(std::move(cachesDirectories)),
      support_(std::move(applicationSupportDirectories)) {}

std::optional<std::string> QueuedApplication::bundleIdentifier() const {
  return info_.value<std::string>(InformationKey::bundleIdentifier);
}

bool QueuedApplication::setDesktopPresence(DesktopPresence presence) {
  presence_ = presence;
  return true;
}

void QueuedApplication::queueOnMain(std::move_only_function<void()> work) {
  queue_->post([self = std::weak_ptr(self_), work = std::move(work)]() mutable {
    if (self.lock()) work();
  });
}

void QueuedApplication::onMain(std::move_only_function<void()> work) {
  if (queue_->isMain()) {
    work();
  } else {
    queueOnMain(std::move(work));
  }
}

void QueuedApplication::activate() {
  // The platform tells the delegate after the call has returned.
  queueOnMain([this] { becomeActive(); });
}

void QueuedApplication::becomeActive() {
  if (active_ || terminated_) return;
  active_ = true;
  if (const auto delegate = delegate_.lock()) delegate->applicationDidBecomeActive(*this);
}

void QueuedApplication::resignActive() {
  if (!active_ || terminated_) return;
  if (const auto delegate = delegate_.lock()) delegate->applicationWillResignActive(*this);
  active_ = false;
}

bool QueuedApplication::reopen(bool hasVisibleWindows) {
  if (terminated_) return false;
  const auto delegate = delegate_.lock();
  return delegate ? delegate->applicationShouldHandleReopen(*this, hasVisibleWindows) : true;
}

void QueuedApplication::lastWindowClosed() {
  if (terminated_) return;
  const auto delegate = delegate_.lock();
  if (delegate && delegate->applicationShouldTerminateAfterLastWindowClosed(*this)) askToTerminate();
}

void QueuedApplication::terminate() {
  queueOnMain([this] { askToTerminate(); });
}

void QueuedApplication::askToTerminate() {
  if (terminated_) return;
  const auto delegate = delegate_.lock();
  const auto reply = delegate ? delegate->applicationShouldTerminate(*this) : TerminateReply::now;
  terminateAnswered(reply);
  switch (reply) {
    case TerminateReply::now:
      end();
      break;
    case TerminateReply::later:
      awaitingReply_ = true;
      break;
    case TerminateReply::cancel:
      // An earlier request answered later still awaits its reply.
      break;
  }
}

void QueuedApplication::replyToApplicationShouldTerminate(bool shouldTerminate) {
  onMain([this, shouldTerminate] {
    if (!awaitingReply_ || terminated_) return;
    awaitingReply_ = false;
    if (shouldTerminate) end();
  });
}

void QueuedApplication::end() {
  terminated_ = true;
  awaitingReply_ = false;
  if (const auto delegate = delegate_.lock()) delegate->applicationWillTerminate(*this);
  queue_->stop();
}

void QueuedApplication::finishLaunching() {
  queueOnMain([this] {
    if (const auto delegate = delegate_.lock()) delegate->applicationWillFinishLaunching(*this);
    // The delegate may be let go between the two entries.
    if (const auto delegate = delegate_.lock()) delegate->applicationDidFinishLaunching(*this);
  });
}

int QueuedApplication::run() {
  return run([this] { queue_->run(); });
}

int QueuedApplication::run(const std::function<void()>& turn) {
  finishLaunching();
  while (!terminated_) turn();
  return 0;
}

}  // namespace VelunorPlatform
