#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Application/queued_application.hpp"
#include "VelunorPlatform/Host/host.hpp"

namespace VelunorPlatform {

// The application of this machine's process. Its information is
// read from its information file (informationFileFor and readInformation:
// what is wrong with the file goes to standard error, one line each, and
// the application goes on with what could be read); the texts under
// `pathKeys` name files of the user's. Its folders are the user's cache and
// data folders (xdgFolder). SIGTERM and SIGINT become terminate requests on
// the main queue for as long as the object lives; their handler only wakes
// the queue.
class SystemApplication final : public QueuedApplication {
 public:
  // This process: the information file of its executable, its environment.
  explicit SystemApplication(MainQueue& queue, std::span<const std::string_view> pathKeys = {});
  SystemApplication(MainQueue& queue, const std::string& informationFile, const ProcessEnvironment& environment,
                    std::span<const std::string_view> pathKeys = {});
  ~SystemApplication() override;

  // Another launch of the application while this one runs: the platform's
  // reopening, told whether a window of it is on screen.
  void launchedAgain(bool hasVisibleWindows) { reopen(hasVisibleWindows); }

  // This process's executable; empty when it cannot be found.
  static std::string executablePath();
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
