#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Application/application.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPlatform {

// The application over a main queue, with the facts its maker gives it:
// the delegate entries, activation and the terminate requests with their
// replies. The system's application and the simulated one share it; the
// events a platform raises by itself (resignation, reopening, the last
// window closing) are theirs to deliver through the protected entries.
class QueuedApplication : public Application {
 public:
  QueuedApplication(MainQueue& queue, ApplicationInformation info, std::vector<std::string> cachesDirectories,
                    std::vector<std::string> applicationSupportDirectories);
  QueuedApplication(const QueuedApplication&) = delete;
  QueuedApplication& operator=(const QueuedApplication&) = delete;

  std::optional<std::string> bundleIdentifier() const override;
  const ApplicationInformation& information() const override { return info_; }
  std::vector<std::string> userCacheFolders() const override { return caches_; }
  std::vector<std::string> userDataFolders() const override { return support_; }

  void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) override { delegate_ = std::move(delegate); }
  bool setDesktopPresence(DesktopPresence presence) override;
  DesktopPresence desktopPresence() const override { return presence_; }
  bool isActive() const override { return active_; }
  void activate() override;

  void terminate() override;
  void replyToApplicationShouldTerminate(bool shouldTerminate) override;

  void finishLaunching() override;
  int run() override;
  // Runs as run() does, with `turn` as the main thread's loop in place of
  // the queue's own: it returns whenever the queue is stopped.
  int run(const std::function<void()>& turn);

 protected:
  MainQueue& queue() const noexcept { return *queue_; }
  bool hasTerminated() const noexcept { return terminated_; }
  bool awaitsTerminateReply() const noexcept { return awaitingReply_; }

  void setInfo(ApplicationInformation info) { info_ = std::move(info); }
  void setCachesDirectories(std::vector<std::string> folders) { caches_ = std::move(folders); }
  void setApplicationSupportDirectories(std::vector<std::string> folders) { support_ = std::move(folders); }

  // Queues the work to the main queue; it never runs once this object is
  // gone.
  void queueOnMain(std::move_only_function<void()> work);
  // Runs the work on the main thread: now when already there, else queued.
  void onMain(std::move_only_function<void()> work);
  // The platform's events, each run on the main thread.
  void becomeActive();
  void resignActive();
  // Answers the delegate's answer, after which nothing of the platform's
  // own reopening follows here: this layer keeps no windows.
  bool reopen(bool hasVisibleWindows);
  void lastWindowClosed();
  // Each answer of the delegate to a terminate request, as it is given.
  virtual void terminateAnswered(TerminateReply) {}

 private:
  void askToTerminate();
  void end();

  MainQueue* queue_;
  ApplicationInformation info_;
  std::vector<std::string> caches_;
  std::vector<std::string> support_;
  std::weak_ptr<ApplicationDelegate> delegate_;
  DesktopPresence presence_ = DesktopPresence::windowed;
  bool active_ = false;
  bool awaitingReply_ = false;
  bool terminated_ = false;
  // Work queued for later holds this weakly.
  std::shared_ptr<int> self_ = std::make_shared<int>(0);
};

}  // namespace VelunorPlatform
