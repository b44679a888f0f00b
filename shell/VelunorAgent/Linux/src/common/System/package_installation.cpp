#include "VelunorAgent/Linux/common/System/package_installation.hpp"

namespace VelunorAgent::Linux {

boost::asio::awaitable<MoveOutcome> PackageInstallation::moveAndRelaunch() { co_return MoveOutcome::failed; }

}  // namespace VelunorAgent::Linux
