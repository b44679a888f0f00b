#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

#include "velunor/async/client_clock.hpp"
#include "velunor/features/bar/records.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/session/reliability/attempt_end.hpp"
#include "velunor/session/reliability/warning_report.hpp"
#include "velunor/session/session/template_held.hpp"

// What the dictation bar reaches outside itself. Each port is called from a
// job of the bar's port queue or pump on the blocking pool, except the level
// observer, which runs on the thread that delivers a level.
namespace velunor::features::bar::host {

// The per-device values every input of the bar is stamped with.
class BarLocal {
 public:
  virtual ~BarLocal() = default;
  virtual std::string debug_form() const = 0;
  virtual BarLocalValues read() = 0;
};

class BarSounds {
 public:
  virtual ~BarSounds() = default;
  virtual std::string debug_form() const = 0;
  virtual void play(BarSound sound) = 0;
};

// The microphone's level while the bar listens; 0.0 once listening ends.
class LevelObserver {
 public:
  virtual ~LevelObserver() = default;
  virtual std::string debug_form() const = 0;
  virtual void level(float value) = 0;
};

// The system settings panes the bar may open.
class PlatformSettings {
 public:
  virtual ~PlatformSettings() = default;
  virtual std::string debug_form() const = 0;
  virtual void open(PlatformSettingsPane pane) = 0;
};

// The text of a failed write that the user may still copy.
class BarRecoveryWords {
 public:
  virtual ~BarRecoveryWords() = default;
  virtual std::string debug_form() const = 0;
  // Whether the copy was started.
  virtual bool copy() = 0;
  virtual void dismiss() = 0;
};

// Where the end of each attempt goes, with the warning the bar showed for it.
class BarAttemptEnds {
 public:
  virtual ~BarAttemptEnds() = default;
  virtual std::string debug_form() const = 0;
  virtual void ended(session::reliability::DictationAttemptEnd end,
                     session::reliability::ReliabilityWarningReport warning) = 0;
};

// The session's held template and what the bar may do with it.
class BarTemplates {
 public:
  virtual ~BarTemplates() = default;
  virtual std::string debug_form() const = 0;
  // May wait for the session's published state; never for its loop.
  virtual std::optional<session::TemplateView> held() = 0;
  // Switches the written text to the template's other version.
  virtual boost::asio::awaitable<session::SwitchOutcome> switch_() = 0;
  virtual bool copy_alternative() = 0;
  // The answer to the learning question: stop using the template here.
  virtual void answer(bool stop) = 0;
};

// The bar's ports, all required.
struct BarPorts {
  std::shared_ptr<BarLocal> local;
  std::shared_ptr<BarSounds> sounds;
  std::shared_ptr<LevelObserver> level;
  std::shared_ptr<BarRecoveryWords> recovery;
  std::shared_ptr<ports::Navigator> navigator;
  std::shared_ptr<PlatformSettings> panes;
  std::shared_ptr<BarAttemptEnds> attempt_ends;
  // Every expiry sleeps on it.
  std::shared_ptr<const async::ClientClock> clock;
  std::shared_ptr<BarTemplates> templates;
};

}  // namespace velunor::features::bar::host
