// The X11 workspace's open panel: the GTK chooser it shows, answered as a
// person would answer it.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

// The file chooser among this process's windows, none while there is none.
GtkWidget* shownChooser() {
  GListModel* windows = gtk_window_get_toplevels();
  GtkWidget* found = nullptr;
  for (guint index = 0; index < g_list_model_get_n_items(windows) && found == nullptr; ++index) {
    auto* window = static_cast<GtkWidget*>(g_list_model_get_item(windows, index));
    if (GTK_IS_FILE_CHOOSER(window) && gtk_widget_get_visible(window)) found = window;
    g_object_unref(window);
  }
  return found;
}

// The file's path, the reference given up; empty for none.
std::string pathOf(GFile* file) {
  if (file == nullptr) return {};
  std::string path = g_file_peek_path(file) != nullptr ? g_file_peek_path(file) : "";
  g_object_unref(file);
  return path;
}

class GtkOpenPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)desktop();
    setenv("GSK_RENDERER", "cairo", 0);
    setenv("GDK_BACKEND", "x11", 1);
    if (!gtk_is_initialized()) gtk_init();
    folder_ = desktop().directory() / "open-panel-applications";
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "org.example.Chosen.desktop")
        << "[Desktop Entry]\nType=Application\nName=Chosen\nExec=true\n";
    std::ofstream(folder_ / "notes.txt") << "not an application\n";
  }

  // Opens the panel in the folder and answers it with the response once
  // it shows, the file selected first when one is given; the panel's answer.
  std::optional<std::optional<std::string>> answer(int response, std::optional<std::filesystem::path> file) {
    std::optional<std::optional<std::string>> answered;
    FileChooserRequest request;
    request.directory = "file://" + folder_.string();
    workspace_.runFileChooser(request, [&](std::optional<std::string> chosen) { answered.emplace(std::move(chosen)); });
    GtkWidget* chooser = nullptr;
    if (!runUntil([&] { return (chooser = shownChooser()) != nullptr; })) {
      ADD_FAILURE() << "no chooser showed";
      return std::nullopt;
    }
    // The chooser names its folder once it has begun reading it.
    runUntil([&] { return !pathOf(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser))).empty(); });
    EXPECT_EQ(pathOf(gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser))), folder_.string());
    EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
    // Only desktop files pass its filter.
    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
    EXPECT_NE(filter, nullptr);
    if (filter != nullptr) {
      const auto passes = [&](const char* name) {
        GFile* candidate = g_file_new_for_path((folder_ / name).c_str());
        GFileInfo* info = g_file_query_info(candidate, "standard::*", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        const bool passed = info != nullptr && gtk_filter_match(GTK_FILTER(filter), info);
        if (info != nullptr) g_object_unref(info);
        g_object_unref(candidate);
        return passed;
      };
      EXPECT_TRUE(passes("org.example.Chosen.desktop"));
      EXPECT_FALSE(passes("notes.txt"));
    }
    if (file) {
      GFile* chosen = g_file_new_for_path(file->c_str());
      gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), chosen, nullptr);
      g_object_unref(chosen);
      // The chooser selects it once it has read the folder.
      EXPECT_TRUE(
          runUntil([&] { return pathOf(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser))) == file->string(); }));
    }
    gtk_dialog_response(GTK_DIALOG(chooser), response);
    if (!runUntil([&] { return answered.has_value(); })) return std::nullopt;
    return answered;
  }

  DesktopWorkspace workspace_;
  std::filesystem::path folder_;
};

TEST_F(GtkOpenPanel, TheChosenDesktopFilesPathIsTheAnswerAndACancelIsNone) {
  const auto chosen = folder_ / "org.example.Chosen.desktop";
  const auto accepted = answer(GTK_RESPONSE_ACCEPT, chosen);
  ASSERT_TRUE(accepted) << "the panel never answered";
  EXPECT_EQ(*accepted, chosen.string());
  const auto cancelled = answer(GTK_RESPONSE_CANCEL, chosen);
  ASSERT_TRUE(cancelled) << "the panel never answered";
  EXPECT_EQ(*cancelled, std::nullopt);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
