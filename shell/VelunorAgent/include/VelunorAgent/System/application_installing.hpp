#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>

namespace VelunorAgent {

// Where the running program lives: where an installation put it, or
// somewhere else it runs from, from which it would first have to be moved.
enum class InstallLocation : std::uint8_t { installed, notInstalled };

enum class MoveOutcome : std::uint8_t {
  relaunching,  // the program starts again from where it was installed; the caller must now quit
  failed,
};

// Where the application lives, and its move to where it is installed.
class ApplicationInstalling {
 public:
  virtual ~ApplicationInstalling() = default;
  virtual InstallLocation location() const = 0;
  // Main thread.
  virtual boost::asio::awaitable<MoveOutcome> moveAndRelaunch() = 0;
};

}  // namespace VelunorAgent
