#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/settings/later_reply.hpp"

// The machine's services as the settings screen and the key-recording sheet
// reach them. Every call runs on a screen's port queue, never on its task,
// and may block; an answer that comes later arrives through a reply.
namespace velunor::features::settings {

class LocalSettings {
 public:
  virtual ~LocalSettings() = default;
  virtual std::string debug_form() const = 0;

  virtual generated::LocalSettingsValues read() = 0;
  virtual void write(const generated::LocalSettingChange& change) = 0;
  virtual void bar_changed() = 0;
};

class LoginItems {
 public:
  virtual ~LoginItems() = default;
  virtual std::string debug_form() const = 0;

  virtual generated::LoginStatus status() = 0;
  // Whether the change took.
  virtual bool set(bool on) = 0;
  virtual void open_login_items() = 0;
};

class ShortcutRegistration {
 public:
  virtual ~ShortcutRegistration() = default;
  virtual std::string debug_form() const = 0;

  virtual generated::RegistrationReading reading() = 0;
  virtual void pause_for_recording(bool paused) = 0;
  virtual void refresh() = 0;
  virtual void retry() = 0;
};

class KeyboardReadings {
 public:
  virtual ~KeyboardReadings() = default;
  virtual std::string debug_form() const = 0;

  // The system use the key clashes with, if any.
  virtual std::optional<generated::KeyConflict> conflict(context::HoldKey key) = 0;
};

// Where the shell's key monitor delivers the keys it samples while a
// key-recording sheet listens. Called on the shell's main thread; it only
// posts and never waits.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual std::string debug_form() const = 0;

  virtual void key(generated::KeyEvent event) const = 0;
  virtual bool is_active() const = 0;
};

class RecordingKeys {
 public:
  virtual ~RecordingKeys() = default;
  virtual std::string debug_form() const = 0;

  // Start delivering key events to the sink.
  virtual void listen(std::shared_ptr<const KeySink> sink) = 0;
  // The sheet is done: the chosen key, or none when cancelled.
  virtual void finished(std::optional<context::HoldKey> key) = 0;
};

class PlatformSettings {
 public:
  virtual ~PlatformSettings() = default;
  virtual std::string debug_form() const = 0;

  // Whether the pane opened.
  virtual bool open(generated::PlatformSettingsPane pane) = 0;
};

class UpdaterListener {
 public:
  virtual ~UpdaterListener() = default;
  virtual std::string debug_form() const = 0;

  virtual void changed(generated::UpdaterState state) = 0;
};

class Updater {
 public:
  virtual ~Updater() = default;
  virtual std::string debug_form() const = 0;

  virtual generated::UpdaterState state() = 0;
  virtual void observe(std::shared_ptr<UpdaterListener> listener) = 0;
  virtual bool automatically_installs() = 0;
  virtual void set_automatically_installs(bool on) = 0;
  virtual void check_now() = 0;
  virtual void install_now() = 0;
};

class AppChooser {
 public:
  // The chosen application's bundle id, or none when the user cancelled.
  using Reply = LaterReply<std::optional<std::string>>;

  virtual ~AppChooser() = default;
  virtual std::string debug_form() const = 0;

  // Returns at once; the reply is called once, on any thread.
  virtual void choose(Reply reply) = 0;
};

class AppNames {
 public:
  virtual ~AppNames() = default;
  virtual std::string debug_form() const = 0;

  virtual std::optional<std::string> name(const std::string& bundle_id) = 0;
};

class ReliabilitySwitch {
 public:
  virtual ~ReliabilitySwitch() = default;
  virtual std::string debug_form() const = 0;

  virtual void changed(bool on) = 0;
};

class AppInstaller {
 public:
  using Reply = LaterReply<generated::AppMoveOutcome>;

  virtual ~AppInstaller() = default;
  virtual std::string debug_form() const = 0;

  virtual bool needs_move() = 0;
  // Returns at once; the reply is called once, on any thread.
  virtual void move_and_relaunch(Reply reply) = 0;
};

// The microphone input list that the Microphone pane shows.
class MicrophoneRows {
 public:
  virtual ~MicrophoneRows() = default;
  virtual std::string debug_form() const = 0;

  virtual void send(generated::MicrophoneInputsIntent intent) = 0;
};

}  // namespace velunor::features::settings
