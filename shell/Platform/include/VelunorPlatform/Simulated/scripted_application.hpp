#pragma once

#include <string>
#include <vector>

#include "VelunorPlatform/Application/queued_application.hpp"

namespace VelunorPlatform::Simulated {

// This process's application as a test sets it up: the information
// file's facts and the folders it is given, and the events the platform
// would raise, each delivered from the main queue. It records every
// presence set, the delegate's answers to terminate requests and
// the replies to the ones answered later.
class ScriptedApplication final : public QueuedApplication {
 public:
  explicit ScriptedApplication(MainQueue& queue, ApplicationInformation info = {},
                               std::vector<std::string> cachesDirectories = {},
                               std::vector<std::string> applicationSupportDirectories = {});

  bool setDesktopPresence(DesktopPresence presence) override;
  void replyToApplicationShouldTerminate(bool shouldTerminate) override;

  // The facts.
  using QueuedApplication::setApplicationSupportDirectories;
  using QueuedApplication::setCachesDirectories;
  using QueuedApplication::setInfo;

  // The events, queued as the platform queues them. A terminate request is
  // the same as terminate().
  void raiseTerminateRequest() { terminate(); }
  void raiseActivation() { activate(); }
  void raiseResignation();
  // The application opened again while running (its icon clicked).
  void raiseReopen(bool hasVisibleWindows);
  void raiseLastWindowClosed();

  // What happened.
  const std::vector<DesktopPresence>& presencesSet() const noexcept { return presences_; }
  const std::vector<TerminateReply>& terminateAnswers() const noexcept { return answers_; }
  const std::vector<bool>& terminateReplies() const noexcept { return replies_; }
  const std::vector<bool>& reopenAnswers() const noexcept { return reopenAnswers_; }
  bool isTerminated() const noexcept { return hasTerminated(); }
  bool awaitsReply() const noexcept { return awaitsTerminateReply(); }

 private:
  void terminateAnswered(TerminateReply reply) override { answers_.push_back(reply); }

  std::vector<DesktopPresence> presences_;
  std::vector<TerminateReply> answers_;
  std::vector<bool> replies_;
  std::vector<bool> reopenAnswers_;
};

}  // namespace VelunorPlatform::Simulated
