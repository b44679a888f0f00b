#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Host/host.hpp"

namespace VelunorAgent {

// The shell script that outlives this process after a move: it waits for
// the process to end, verifies the installed copy against the running
// copy's designated requirement, opens it and detaches the disk image it
// came from. Every value reaches it through its four environment
// variables, never through its text.
namespace RelaunchHelper {

inline constexpr std::string_view shell = "/bin/sh";

// The tools the script runs, by absolute path.
struct Tools {
  std::string kill = "/bin/kill";
  std::string sleep = "/bin/sleep";
  std::string codesign = "/usr/bin/codesign";
  std::string open = "/usr/bin/open";
  std::string hdiutil = "/usr/bin/hdiutil";
};

std::string script(const Tools& tools = {});
// "-c" and the script.
std::vector<std::string> arguments(const Tools& tools = {});
// Exactly the four entries the script reads; an empty volume when there is
// none.
VelunorPlatform::ProcessEnvironment environment(std::int32_t pid, const std::string& application,
                                                const std::string& volume, const std::string& requirement);

}  // namespace RelaunchHelper

}  // namespace VelunorAgent
