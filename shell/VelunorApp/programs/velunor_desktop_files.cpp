// The desktop's files of an installation, made when installing: the
// application's entry in the applications menu and its icon in the sizes
// the hicolor theme keeps, drawn from the microphone the status item shows
// while it listens.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "VelunorPlatform/Linux/common/ServiceManagement/desktop_entry.hpp"
#include "VelunorPlatform/Linux/common/StatusItem/icon_files.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPresentation/velunor_status_item.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: velunor-desktop-files FOLDER\n"
    "Writes FOLDER/applications/org.velunor.Velunor.desktop and the application's icon as\n"
    "FOLDER/icons/hicolor/NxN/apps/velunor.png in each size the installation carries.\n";

constexpr std::int32_t kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]).starts_with('-')) {
    std::fputs(kUsage.data(), argc == 2 && std::string_view(argv[1]) == "--help" ? stdout : stderr);
    return argc == 2 && std::string_view(argv[1]) == "--help" ? 0 : 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(folder / "applications", error);
  {
    const auto name = VelunorPlatform::Linux::desktopEntryName();
    std::ofstream entry(folder / "applications" / name);
    entry << VelunorPlatform::Linux::applicationDesktopEntry("velunor",
                                                             VelunorPlatform::Linux::DesktopEntryUse::applications);
    if (!entry.flush()) {
      std::fprintf(stderr, "velunor-desktop-files: cannot write %s/applications/%s\n", argv[1], name.c_str());
      return 1;
    }
  }
  const VelunorPlatform::DrawnSymbols symbols;
  const auto image = VelunorPresentation::StatusIcon::image(VelunorCore::MenuBarIcon::listening, "Velunor", symbols);
  const bool drawn = VelunorPlatform::Linux::writeIconFiles(image, {}, symbols, kIconSizes, [&](std::int32_t size) {
    const auto pixels = std::to_string(size);
    return folder / "icons" / "hicolor" / (pixels + "x" + pixels) / "apps" / "velunor.png";
  });
  if (!drawn) {
    std::fprintf(stderr, "velunor-desktop-files: cannot draw the icons into %s/icons\n", argv[1]);
    return 1;
  }
  return 0;
}
