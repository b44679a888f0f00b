#include "VelunorPlatform/Simulated/scripted_application.hpp"

#include <utility>

namespace VelunorPlatform::Simulated {

ScriptedApplication::ScriptedApplication(MainQueue& queue, ApplicationInformation info,
                                         std::vector<std::string> cachesDirectories,
                                         std::vector<std::string> applicationSupportDirectories)
    : QueuedApplication(queue, std::move(info), std::move(cachesDirectories),
                        std::move(applicationSupportDirectories)) {}

bool ScriptedApplication::setDesktopPresence(DesktopPresence presence) {
  presences_.push_back(presence);
  return QueuedApplication::setDesktopPresence(presence);
}

void ScriptedApplication::replyToApplicationShouldTerminate(bool shouldTerminate) {
  onMain([this, shouldTerminate] { replies_.push_back(shouldTerminate); });
  QueuedApplication::replyToApplicationShouldTerminate(shouldTerminate);
}

void ScriptedApplication::raiseResignation() {
  queueOnMain([this] { resignActive(); });
}

void ScriptedApplication::raiseReopen(bool hasVisibleWindows) {
  queueOnMain([this, hasVisibleWindows] { reopenAnswers_.push_back(reopen(hasVisibleWindows)); });
}

void ScriptedApplication::raiseLastWindowClosed() {
  queueOnMain([this] { lastWindowClosed(); });
}

}  // namespace VelunorPlatform::Simulated
