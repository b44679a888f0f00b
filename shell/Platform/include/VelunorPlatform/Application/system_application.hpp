#pragma once

#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Application/queued_application.hpp"
#include "VelunorPlatform/Host/host.hpp"

namespace VelunorPlatform {

// The application of this machine's process. Its information dictionary is
// the file beside the executable named after it with ".info" added, in the
// user defaults file's format (an empty dictionary when that file is
// missing or damaged); its folders are the user's cache and data folders
// of this machine ($XDG_CACHE_HOME and $XDG_DATA_HOME when they are
// absolute, else ~/.cache and ~/.local/share, none without a home).
// SIGTERM and SIGINT become terminate requests on the main queue for as
// long as the object lives; their handler only wakes the queue.
class SystemApplication final : public QueuedApplication {
 public:
  // This process: the file beside its executable, its environment.
  explicit SystemApplication(MainQueue& queue);
  SystemApplication(MainQueue& queue, const std::string& informationFile, const ProcessEnvironment& environment);
  ~SystemApplication() override;

  // Another launch of the application while this one runs: the platform's
  // reopening, told whether a window of it is on screen.
  void launchedAgain(bool hasVisibleWindows) { reopen(hasVisibleWindows); }

  // The information file of the executable at that path.
  static std::string informationFileOf(const std::string& executable);
  // This process's environment, with the home folder of the user database
  // when HOME is unset.
  static ProcessEnvironment processEnvironment();

 private:
  struct Signals;
  // A signal already taken from the pipe when this object goes holds this
  // weakly.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::unique_ptr<Signals> signals_;
};

}  // namespace VelunorPlatform
