#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace VelunorPlatform::Linux::testing {

// How long a daemon of the session may take to get ready before the start
// fails. A failure limit only: every start waits on the daemon's own sign.
inline constexpr std::chrono::seconds daemonStartLimit{10};

// A desktop of its own for a test: an X server (Xvfb, 1440x900x24), a D-Bus
// session bus, the accessibility bus with its registry, a PulseAudio server
// and the Secret Service, each a child of this process in a process group
// of its own, all of them ended (and reaped) when the session stops or is
// destroyed. The session's folder holds their logs, home and runtime
// folders. While it runs, this process's environment names the session
// (DISPLAY, DBUS_SESSION_BUS_ADDRESS, PULSE_SERVER, XDG_RUNTIME_DIR, the XDG
// user folders and HOME); stop() puts the environment back as it was.
// Its buses start no service of the machine's: the session bus activates
// nothing, the accessibility bus only its registry, so a test that needs
// another service starts it itself.
class DesktopSession {
 public:
  // The PulseAudio server's devices: a null sink, the microphone whose
  // samples a test writes into microphonePipe() (48 kHz, mono, s16le), and
  // a second, silent source so that device lists have two entries.
  static constexpr std::string_view speakerSink = "velunor-test-speaker";
  static constexpr std::string_view microphoneSource = "velunor-test-microphone";
  static constexpr std::string_view secondSource = "velunor-test-second-microphone";
  static constexpr unsigned microphoneRate = 48000;

  // Starts every daemon in turn; on failure, one line naming the daemon
  // that did not get ready and the last lines of its log (whatever had
  // started is ended before this returns).
  static std::expected<std::unique_ptr<DesktopSession>, std::string> start();

  // The headless Wayland compositors a session can run instead of the X
  // server: KDE's (kwin_wayland --virtual), GNOME's (mutter --headless,
  // one 1280x800 virtual monitor, a keyboard on its seat from a remote
  // desktop session of mutter's own, so that the window it focuses is
  // activated) and sway (wlroots' headless backend, no
  // input device but a virtual keyboard the session keeps on its seat, so
  // that the window sway focuses is activated; its windows float at their
  // own size; it refuses to run as root, so a root session runs it as
  // nobody, with a runtime folder of its own whose socket the session's
  // programs name by its path, as they name its IPC socket by SWAYSOCK),
  // with no X server for X programs. The
  // session's programs find it by WAYLAND_DISPLAY, XDG_SESSION_TYPE is
  // "wayland", GTK draws on it and DISPLAY is not set. Its start waits for
  // its socket to take a connection (and kwin's for its global shortcut
  // service on the session bus). kwin offers its synthetic input and
  // window list to every client, as Plasma does to the programs it trusts.
  // KDE's session also runs KDE's desktop portal (XDG_CURRENT_DESKTOP is
  // "KDE"), ready once it owns its names.
  enum class Compositor { kwin, mutter, sway };
  static std::expected<std::unique_ptr<DesktopSession>, std::string> startWayland(Compositor compositor);
  // "kwin", "mutter" or "sway"; none for another name.
  static std::optional<Compositor> compositorNamed(std::string_view name);
  // The same session on an X server that already runs (a person's own
  // desktop, `display` as $DISPLAY names it) instead of an Xvfb of its
  // own: the buses, the sound server and the keyring are still the
  // session's, and nothing started writes to that server's root window
  // (the accessibility bus's launcher runs without a display). The server
  // is left running when the session stops.
  static std::expected<std::unique_ptr<DesktopSession>, std::string> startOn(std::string display);

  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Ends every daemon (the last started first) and restores the
  // environment. Idempotent; the destructor calls it.
  void stop();

  // The X display; empty in a Wayland session.
  const std::string& display() const noexcept { return display_; }
  // WAYLAND_DISPLAY: the compositor's socket name in the runtime folder, or
  // its path; empty in an X11 session.
  const std::string& waylandDisplay() const noexcept { return waylandDisplay_; }
  // The compositor the session runs; none in an X11 session.
  std::optional<Compositor> compositor() const noexcept { return compositor_; }
  const std::string& busAddress() const noexcept { return busAddress_; }
  const std::string& accessibilityBusAddress() const noexcept { return accessibilityBusAddress_; }
  const std::string& pulseServer() const noexcept { return pulseServer_; }
  const std::filesystem::path& directory() const noexcept { return directory_; }
  const std::filesystem::path& runtimeDirectory() const noexcept { return runtimeDirectory_; }
  // $XDG_DATA_HOME: applications/ holds the session's own .desktop files,
  // keyrings/ the keyring's files.
  const std::filesystem::path& dataHome() const noexcept { return dataHome_; }
  const std::filesystem::path& configHome() const noexcept { return configHome_; }
  const std::filesystem::path& microphonePipe() const noexcept { return microphonePipe_; }
  // Pulls the microphone out as a person unplugs one while it records: its
  // source leaves the sound server, the pipe with it (a writer must have
  // let go of the pipe first). plugInMicrophone() puts the same one back as
  // the default source.
  std::expected<void, std::string> unplugMicrophone() const;
  std::expected<void, std::string> plugInMicrophone() const;

  // The keyring: its login collection is the default one, unlocked at
  // start with this password.
  const std::string& keyringPassword() const noexcept { return keyringPassword_; }
  std::filesystem::path keyringDirectory() const { return dataHome_ / "keyrings"; }

  // Lets the session bus start `program` when a program asks for `name`, as
  // a desktop's bus starts the service it has installed under that name
  // (the keyring's prompter, say), until the offer is withdrawn. What it
  // starts is one of the bus's own group and ends with the session.
  std::expected<void, std::string> offerService(const std::string& name, const std::filesystem::path& program);
  std::expected<void, std::string> withdrawService(const std::string& name);

  // The environment a program started inside the session gets whole.
  const std::map<std::string, std::string>& childEnvironment() const noexcept { return environment_; }
  // The process groups of the daemons, in the order they started (empty
  // once stopped: each was emptied then). A session on an existing X
  // server has no group for it.
  std::vector<pid_t> processGroups() const;
  // A log in the session's folder for a program started in it.
  std::filesystem::path logFor(std::string_view program) const;

 private:
  struct Daemons;
  DesktopSession();
  std::expected<void, std::string> startAll(std::optional<std::string> display,
                                            std::optional<Compositor> compositor = std::nullopt);
  void applyEnvironment();
  // One pactl command to the session's sound server; its log's end on failure.
  std::expected<void, std::string> soundServerCommand(const std::vector<std::string>& command) const;

  std::unique_ptr<Daemons> daemons_;
  std::filesystem::path directory_;
  std::filesystem::path runtimeDirectory_;
  std::filesystem::path dataHome_;
  std::filesystem::path configHome_;
  std::filesystem::path microphonePipe_;
  std::string display_;
  std::string waylandDisplay_;
  std::optional<Compositor> compositor_;
  std::string busAddress_;
  std::string accessibilityBusAddress_;
  std::string pulseServer_;
  std::string keyringPassword_;
  std::map<std::string, std::string> environment_;
  std::map<std::string, std::optional<std::string>> savedEnvironment_;
  bool wasReaper_ = false;
  bool stopped_ = false;
};

}  // namespace VelunorPlatform::Linux::testing
