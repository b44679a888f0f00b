#include "VelunorPlatform/Linux/Workspace/open_url.hpp"

#include <gio/gio.h>

#include <string>

namespace VelunorPlatform::Linux {

bool openURL(std::string_view url) {
  const std::string text(url);
  if (text.find('\0') != std::string::npos || !g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr)) return false;
  GError* error = nullptr;
  const gboolean opened = g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return opened != FALSE;
}

}  // namespace VelunorPlatform::Linux
