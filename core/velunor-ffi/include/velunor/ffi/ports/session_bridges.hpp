#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/audio/microphone/input.hpp"
#include "velunor/ffi/generated/session_ports.hpp"
#include "velunor/session/ports/platform.hpp"
#include "velunor/session/practice/practice_link.hpp"

// The shell's hold key, system disruptions, local preferences, pasteboard
// and practice report as the session's ports. Each call goes to the shell on
// the calling thread and waits for its answer.
namespace velunor::ffi::ports {

// The hold key: the core object starts it once with the session as its
// listener, and stops it at shut-down.
class Trigger {
 public:
  virtual ~Trigger() = default;
  virtual std::string debug() const = 0;
  virtual void start(std::shared_ptr<session::TriggerListener> listener) = 0;
  virtual void stop() = 0;
};

// The pasteboard, for the session's copy operations and the dictation
// handle: whether the text was copied.
class TextCopying {
 public:
  virtual ~TextCopying() = default;
  virtual std::string debug() const = 0;
  virtual bool copy(const std::string& text) = 0;
};

class TriggerBridge final : public Trigger {
 public:
  explicit TriggerBridge(std::shared_ptr<generated::Trigger> shell) : shell_(std::move(shell)) {}
  std::string debug() const override { return "TriggerBridge"; }
  void start(std::shared_ptr<session::TriggerListener> listener) override;
  void stop() override;

 private:
  std::shared_ptr<generated::Trigger> shell_;
};

class DisruptionsBridge final : public session::ports::SystemDisruptions {
 public:
  explicit DisruptionsBridge(std::shared_ptr<generated::SystemDisruptions> shell) : shell_(std::move(shell)) {}
  std::string debug() const override { return "DisruptionsBridge"; }
  void start(std::shared_ptr<session::ports::DisruptionListener> listener) override;
  void stop() override;

 private:
  std::shared_ptr<generated::SystemDisruptions> shell_;
};

// A chosen input whose identifier is no usable one counts as none chosen.
class PrefsBridge final : public session::ports::LocalPrefs {
 public:
  explicit PrefsBridge(std::shared_ptr<generated::LocalPrefs> shell) : shell_(std::move(shell)) {}
  std::string debug() const override { return "PrefsBridge"; }
  std::optional<audio::microphone::MicrophoneInputId> microphone_input() override;
  bool microphone_fallback() override;
  bool clipboard_fallback_consent() override;

 private:
  std::shared_ptr<generated::LocalPrefs> shell_;
};

class CopyingBridge final : public TextCopying {
 public:
  explicit CopyingBridge(std::shared_ptr<generated::TextCopying> shell) : shell_(std::move(shell)) {}
  std::string debug() const override { return "CopyingBridge"; }
  bool copy(const std::string& text) override;

 private:
  std::shared_ptr<generated::TextCopying> shell_;
};

class PracticeBridge final : public session::practice::PracticeReport {
 public:
  explicit PracticeBridge(std::shared_ptr<generated::PracticeReport> shell) : shell_(std::move(shell)) {}
  void progress(session::practice::PracticeProgress progress) override;
  // "PracticeBridge".
  friend std::ostream& operator<<(std::ostream& out, const PracticeBridge&) { return out << "PracticeBridge"; }

 private:
  std::shared_ptr<generated::PracticeReport> shell_;
};

}  // namespace velunor::ffi::ports
