#include "common/Workspace/gtk_open_panel.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace VelunorPlatform::Linux {

namespace {

constexpr const char* applicationsFolder = "/usr/share/applications";

using Handler = std::function<void(std::optional<std::string>)>;

// The request's folder (a path or a file URL) where it is a folder here.
std::string startingFolder(const std::string& directory) {
  std::string path = directory;
  // A path is no URL, so the conversion's error is expected, not said.
  GlibError notURL;
  if (gchar* local = g_filename_from_uri(directory.c_str(), nullptr, notURL.out()); local != nullptr) {
    path = local;
    g_free(local);
  }
  std::error_code error;
  if (!path.empty() && std::filesystem::is_directory(path, error)) return path;
  return applicationsFolder;
}

void answerLater(Handler handler, std::optional<std::string> chosen) {
  struct Answer {
    Handler handler;
    std::optional<std::string> chosen;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto& answer = *static_cast<Answer*>(data);
        answer.handler(std::move(answer.chosen));
        return G_SOURCE_REMOVE;
      },
      new Answer{std::move(handler), std::move(chosen)}, [](gpointer data) { delete static_cast<Answer*>(data); });
}

}  // namespace

void runGtkOpenPanel(const FileChooserRequest& request, Handler handler) {
  if (!gtk_is_initialized()) {
    answerLater(std::move(handler), std::nullopt);
    return;
  }
  GtkFileChooserNative* panel =
      gtk_file_chooser_native_new("Choose an Application", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(panel);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "Applications");
  gtk_file_filter_add_pattern(filter, "*.desktop");
  gtk_file_chooser_add_filter(chooser, filter);
  gtk_file_chooser_set_filter(chooser, filter);
  g_object_unref(filter);
  GFile* folder = g_file_new_for_path(startingFolder(request.directory).c_str());
  GlibError error;
  if (!gtk_file_chooser_set_current_folder(chooser, folder, error.out()))
    error.report("Opening the application chooser at its folder");
  g_object_unref(folder);
  g_signal_connect_data(
      panel, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
        std::optional<std::string> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
          if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)); file != nullptr) {
            if (gchar* path = g_file_get_path(file); path != nullptr) {
              chosen = path;
              g_free(path);
            }
            g_object_unref(file);
          }
        }
        auto answer = std::move(*static_cast<Handler*>(data));
        // The panel held itself while it was shown.
        g_object_unref(dialog);
        answer(std::move(chosen));
      }),
      new Handler(std::move(handler)), [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); },
      G_CONNECT_DEFAULT);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(panel));
}

}  // namespace VelunorPlatform::Linux
