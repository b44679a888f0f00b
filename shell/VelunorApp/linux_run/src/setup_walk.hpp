#pragma once

#include <expected>
#include <string>

namespace VelunorApp::LinuxRun {

struct RunSession;

// The setup window walked as a person walks it, by keys and clicks: the
// e-mail address, the code the service sends to the desktop's
// notifications, this computer added to the account, the talk key chosen
// (or recorded), each later page's choice and its Continue, until the
// window closes.
std::expected<void, std::string> walkSetup(RunSession& run);

}  // namespace VelunorApp::LinuxRun
