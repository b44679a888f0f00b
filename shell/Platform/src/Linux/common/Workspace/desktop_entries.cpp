#include "common/Workspace/desktop_entries.hpp"

#include <gio/gdesktopappinfo.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>

#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"
#include "VelunorPlatform/Linux/common/Workspace/application_identity.hpp"

namespace VelunorPlatform::Linux {

namespace {

constexpr const char* entryGroup = "Desktop Entry";
// A desktop file is a few kilobytes; nothing larger (or a device, a pipe)
// is read as one.
constexpr off_t entryLimit = 1 << 20;

std::optional<std::string> stringEntry(GKeyFile* file, const char* key, bool localised) {
  GlibError error;
  gchar* value = localised ? g_key_file_get_locale_string(file, entryGroup, key, nullptr, error.out())
                           : g_key_file_get_string(file, entryGroup, key, error.out());
  if (value == nullptr) {
    // An entry without the key is an answer, not a failure.
    if (!error.is(G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_KEY_NOT_FOUND))
      error.report("Reading a desktop entry's key", LogLevel::info);
    return std::nullopt;
  }
  std::string text(value);
  g_free(value);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<DesktopEntry> readDesktopEntry(std::string_view path) {
  const std::string location(path);
  if (location.find('\0') != std::string::npos) return std::nullopt;
  struct stat status {};
  if (::stat(location.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > entryLimit)
    return std::nullopt;
  GKeyFile* file = g_key_file_new();
  std::optional<DesktopEntry> entry;
  GlibError error;
  const bool loaded = g_key_file_load_from_file(file, location.c_str(), G_KEY_FILE_NONE, error.out());
  if (!loaded) error.report("Reading a desktop entry", LogLevel::info);
  if (loaded && stringEntry(file, "Type", false) == "Application") {
    entry = DesktopEntry{desktopFileId(location), stringEntry(file, "Name", true)};
  }
  g_key_file_unref(file);
  return entry;
}

std::optional<std::string> installedDesktopFile(std::string_view id) {
  if (id.empty() || id.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string file = std::string(id) + ".desktop";
  GDesktopAppInfo* info = g_desktop_app_info_new(file.c_str());
  if (info == nullptr) return std::nullopt;
  std::optional<std::string> path;
  if (const char* name = g_desktop_app_info_get_filename(info); name != nullptr) path = name;
  g_object_unref(info);
  return path;
}

std::optional<std::string> desktopFileNamedBy(const WindowNames& names) {
  for (const std::string* named : {&names.applicationId, &names.desktopFile, &names.windowClass, &names.instance}) {
    std::string id = *named;
    if (id.ends_with(".desktop")) id.resize(id.size() - std::string_view(".desktop").size());
    if (id.empty()) continue;
    if (auto file = installedDesktopFile(id)) return file;
    std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    if (auto file = installedDesktopFile(id)) return file;
  }
  if (names.windowClass.empty() && names.instance.empty()) return std::nullopt;
  std::optional<std::string> found;
  GList* all = g_app_info_get_all();
  for (GList* item = all; item != nullptr && !found; item = item->next) {
    if (!G_IS_DESKTOP_APP_INFO(item->data)) continue;
    auto* info = G_DESKTOP_APP_INFO(item->data);
    const char* wmClass = g_desktop_app_info_get_startup_wm_class(info);
    if (wmClass == nullptr || (wmClass != names.windowClass && wmClass != names.instance)) continue;
    if (const char* name = g_desktop_app_info_get_filename(info); name != nullptr) found = name;
  }
  g_list_free_full(all, g_object_unref);
  return found;
}

}  // namespace VelunorPlatform::Linux
