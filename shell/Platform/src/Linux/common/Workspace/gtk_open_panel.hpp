#pragma once

#include <functional>
#include <optional>
#include <string>

#include "VelunorPlatform/Workspace/workspace.hpp"

namespace VelunorPlatform::Linux {

// The open panel as a GTK file chooser. The one panel the shell opens
// chooses an application, and an application on this desktop is its
// desktop file: the chooser shows desktop files only, one to choose,
// starting in the request's folder where this computer has it and
// otherwise in the system's applications folder. The handler gets the
// chosen file's path, or none when the user cancelled; it runs later on the
// main thread's GLib context, never inside the call. A process that has not
// started GTK shows nothing and answers as cancelled. Main thread.
void runGtkOpenPanel(const FileChooserRequest& request, std::function<void(std::optional<std::string> chosen)> handler);

}  // namespace VelunorPlatform::Linux
