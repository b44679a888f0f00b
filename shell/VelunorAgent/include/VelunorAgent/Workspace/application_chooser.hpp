#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>

#include "VelunorAgent/Workspace/chosen_application.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent {

// Lets the user pick an application.
class ApplicationChooser {
 public:
  virtual ~ApplicationChooser() = default;
  // Nothing when the user cancelled or the pick names no application.
  virtual boost::asio::awaitable<std::optional<ChosenApplication>> choose() = 0;
};

// Through the open panel, in the folder of the desktop's applications, one
// application's desktop entry at a time. Main thread: choose() suspends while the panel is open
// and resumes on the main thread.
class OpenPanelApplicationChooser final : public ApplicationChooser {
 public:
  explicit OpenPanelApplicationChooser(VelunorPlatform::Workspace& workspace) noexcept : workspace_(&workspace) {}
  boost::asio::awaitable<std::optional<ChosenApplication>> choose() override;

 private:
  VelunorPlatform::Workspace* workspace_;
};

// Names an installed application by its bundle identifier.
class ApplicationNames {
 public:
  virtual ~ApplicationNames() = default;
  virtual std::optional<std::string> name(const std::string& bundleIdentifier) = 0;
};

class WorkspaceApplicationNames final : public ApplicationNames {
 public:
  explicit WorkspaceApplicationNames(VelunorPlatform::Workspace& workspace) noexcept : workspace_(&workspace) {}
  std::optional<std::string> name(const std::string& bundleIdentifier) override;

 private:
  VelunorPlatform::Workspace* workspace_;
};

}  // namespace VelunorAgent
