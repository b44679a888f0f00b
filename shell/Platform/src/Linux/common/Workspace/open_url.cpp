#include "VelunorPlatform/Linux/common/Workspace/open_url.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

#include <gio/gio.h>

#include <string>

namespace VelunorPlatform::Linux {

bool openURL(std::string_view url) {
  const std::string text(url);
  if (text.find('\0') != std::string::npos) return false;
  GlibError error;
  if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, error.out())) {
    error.report("Opening a link that is not a URL", LogLevel::info);
    return false;
  }
  const gboolean opened = g_app_info_launch_default_for_uri(text.c_str(), nullptr, error.out());
  if (opened == FALSE) error.report("Opening a link in its program");
  return opened != FALSE;
}

}  // namespace VelunorPlatform::Linux
