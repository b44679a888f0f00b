#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Application/application_information.hpp"

namespace VelunorPlatform {

class Application;

// How the application shows itself: among the desktop's windows, in its
// taskbar and switcher (windowed), or from its status item only
// (statusItemOnly).
enum class DesktopPresence : std::uint8_t { windowed, statusItemOnly };

// The delegate's answer to a terminate request: stay running (cancel), exit
// now, or wait for replyToApplicationShouldTerminate (later).
enum class TerminateReply : std::uint8_t { cancel, now, later };

// The application's delegate. Every entry is called on the main thread; an
// entry that is not overridden answers as the platform does by itself.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;

  virtual void applicationWillFinishLaunching(Application&) {}
  virtual void applicationDidFinishLaunching(Application&) {}
  virtual TerminateReply applicationShouldTerminate(Application&) { return TerminateReply::now; }
  // Called once, just before the application exits.
  virtual void applicationWillTerminate(Application&) {}
  // True asks for termination when the last window has closed.
  virtual bool applicationShouldTerminateAfterLastWindowClosed(Application&) { return false; }
  // The application was opened again while running (its icon clicked);
  // false suppresses the platform's own handling.
  virtual bool applicationShouldHandleReopen(Application&, bool /*hasVisibleWindows*/) { return true; }
  virtual void applicationDidBecomeActive(Application&) {}
  virtual void applicationWillResignActive(Application&) {}
};

// This process's application: its information file's facts, the XDG folders,
// how it shows itself, activation and the terminate request with its
// replies. Main thread, except terminate() and the reply, which any thread
// may call.
class Application {
 public:
  virtual ~Application() = default;

  // The application's identifier, from its information file.
  virtual std::optional<std::string> bundleIdentifier() const = 0;
  virtual const ApplicationInformation& information() const = 0;
  // The user's cache and data folders ($XDG_CACHE_HOME, $XDG_DATA_HOME),
  // first the one to use; empty when this user has none.
  virtual std::vector<std::string> userCacheFolders() const = 0;
  virtual std::vector<std::string> userDataFolders() const = 0;

  // The delegate is held weakly; without a live one every entry answers as
  // the platform does by itself.
  virtual void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) = 0;
  // Answers whether the presence was taken.
  virtual bool setDesktopPresence(DesktopPresence policy) = 0;
  virtual DesktopPresence desktopPresence() const = 0;
  virtual bool isActive() const = 0;
  // Makes the application the active one; the delegate hears of it from
  // the main queue.
  virtual void activate() = 0;

  // The standard terminate request: queued to the main queue, where the
  // delegate is asked. Now ends the application (the delegate's will-
  // terminate entry, then the main loop stops); cancel keeps it running;
  // later keeps it running until the reply. A request while a reply is
  // awaited asks the delegate again; only now ends the wait early.
  virtual void terminate() = 0;
  // The reply to a request answered later: true ends the application,
  // false keeps it running. Ignored when no reply is awaited. Off the main
  // thread it is queued there.
  virtual void replyToApplicationShouldTerminate(bool shouldTerminate) = 0;

  // Delivers the will- and did-finish-launching entries from the main
  // queue.
  virtual void finishLaunching() = 0;
  // Finishes launching and runs the main queue on the calling thread until
  // the application ends; answers the process's exit status.
  virtual int run() = 0;
};

}  // namespace VelunorPlatform
