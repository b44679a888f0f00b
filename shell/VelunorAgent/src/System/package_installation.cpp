#include "VelunorAgent/System/package_installation.hpp"

namespace VelunorAgent {

boost::asio::awaitable<MoveOutcome> PackageInstallation::moveAndRelaunch() { co_return MoveOutcome::failed; }

}  // namespace VelunorAgent
