#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/System/move_plan.hpp"
#include "VelunorPlatform/CodeSigning/code_signing.hpp"
#include "VelunorPlatform/Files/files.hpp"
#include "VelunorPlatform/Host/host.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorAgent {

enum class MoveOutcome : std::uint8_t {
  relaunching,  // the relaunch script runs; the caller must now quit
  failed,
};

// Where the application lives, and its move into the Applications folder.
class ApplicationInstalling {
 public:
  virtual ~ApplicationInstalling() = default;
  virtual const InstallLocation& location() const = 0;
  // Main thread.
  virtual boost::asio::awaitable<MoveOutcome> moveAndRelaunch() = 0;
};

// The platform's facilities a move works with.
struct MoveFacilities {
  VelunorPlatform::Host& host;
  VelunorPlatform::Files& files;
  VelunorPlatform::CodeSigning& signing;
  VelunorPlatform::Workspace& workspace;
  VelunorPlatform::MainQueue& queue;
};

// The move of the running bundle into "/Applications": a placement through
// a hidden staging copy, both copies checked strictly against the running
// copy's designated requirement, then the relaunch script. A bundle at the
// destination that is not this application, or is damaged, is never
// replaced or opened; a failed placement leaves no staging copy and puts a
// replaced copy back.
class ApplicationsMove final : public ApplicationInstalling {
 public:
  // The designated requirement of a bundle whose signature meets it under
  // the strict check.
  struct Signature {
    std::shared_ptr<const VelunorPlatform::CodeRequirement> requirement;
    std::string text;

    static std::optional<Signature> of(VelunorPlatform::CodeSigning& signing, const std::string& bundle);
  };

  // Reads the main bundle's location and classifies it.
  explicit ApplicationsMove(MoveFacilities facilities);

  const std::string& bundle() const noexcept { return bundle_; }
  const InstallLocation& location() const override { return location_; }
  boost::asio::awaitable<MoveOutcome> moveAndRelaunch() override;

  static InstallLocation classify(VelunorPlatform::Files& files, const std::string& bundle);
  // The bundle's "CFBundleVersion" when it is text.
  static std::optional<std::string> build(VelunorPlatform::Files& files, const std::string& bundle);

 private:
  // Answers the requirement text once the destination holds a copy that
  // may be opened; nothing on any failure.
  static std::optional<std::string> place(MoveFacilities facilities, std::string source, std::string destination,
                                          bool installedRuns);

  MoveFacilities facilities_;
  std::string bundle_;
  InstallLocation location_;
};

}  // namespace VelunorAgent
