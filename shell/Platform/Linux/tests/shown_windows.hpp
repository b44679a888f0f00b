#pragma once

#include <filesystem>
#include <string_view>

#include "VelunorPlatform/Views/Gtk/view_host.hpp"
#include "x_window_pictures.hpp"

namespace VelunorPlatform::Linux::tests {

// A window of this process's GTK as the session's window server shows it,
// known by its title: on the X server, the host's X window; on sway, the
// window of this process with that title in sway's tree, once sway has
// taken everything GTK sent it. The same tests run on either.
// On a compositor each test ends once it has taken everything GTK sent
// it: a window the test destroyed is gone before the next test starts.

// Whether the server shows the mapped host: on the X server once it has
// its X window; a compositor's mapped surface is shown.
bool onScreen(const Views::Gtk::ViewHost& host);
// Where it is, its size and title; on a compositor the rest of the facts
// are the X server's only, and it is viewable when listed.
XWindowFacts shownFacts(const Views::Gtk::ViewHost& host, std::string_view title);
// Its picture as the server shows it, written as a PNG at `path`.
XPicture shownPicture(const Views::Gtk::ViewHost& host, std::string_view title, const std::filesystem::path& path);

// The person at the session: a click of the first button at a point of
// the window, the window brought forward with the keyboard, and ASCII keys
// typed into whatever has the keyboard.
void clickIn(const Views::Gtk::ViewHost& host, std::string_view title, double x, double y);
void bringForward(const Views::Gtk::ViewHost& host, std::string_view title);
void typeText(std::string_view text);

}  // namespace VelunorPlatform::Linux::tests
