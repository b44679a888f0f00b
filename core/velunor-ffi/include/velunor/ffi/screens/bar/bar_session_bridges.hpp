#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "velunor/features/bar/host/bar_ports.hpp"
#include "velunor/session/reliability/recorder.hpp"
#include "velunor/session/session/handle.hpp"

// The dictation session and the reliability recorder as the bar's ports.
namespace velunor::ffi::screens {

// Copies a text for the user; true when it was copied.
using TextCopy = std::function<bool(const std::string&)>;

class RecoveryBridge final : public features::bar::host::BarRecoveryWords {
 public:
  RecoveryBridge(session::VelunorSession session, TextCopy copy)
      : session_(std::move(session)), copy_(std::move(copy)) {}
  std::string debug_form() const override { return "RecoveryBridge"; }

  // Whether the session started the copy.
  bool copy() override { return session_.copy_recovery(copy_); }
  void dismiss() override { session_.dismiss_recovery(); }

 private:
  session::VelunorSession session_;
  TextCopy copy_;
};

// Without a recorder an attempt's end goes nowhere.
class AttemptsBridge final : public features::bar::host::BarAttemptEnds {
 public:
  explicit AttemptsBridge(std::shared_ptr<session::reliability::ReliabilityRecorder> recorder)
      : recorder_(std::move(recorder)) {}
  std::string debug_form() const override { return "AttemptsBridge"; }

  void ended(session::reliability::DictationAttemptEnd end,
             session::reliability::ReliabilityWarningReport warning) override {
    if (recorder_) recorder_->ended(std::move(end), std::move(warning));
  }

 private:
  std::shared_ptr<session::reliability::ReliabilityRecorder> recorder_;
};

class TemplatesBridge final : public features::bar::host::BarTemplates {
 public:
  TemplatesBridge(session::VelunorSession session, TextCopy copy)
      : session_(std::move(session)), copy_(std::move(copy)) {}
  std::string debug_form() const override { return "TemplatesBridge"; }

  std::optional<session::TemplateView> held() override { return session_.template_view(); }
  // Posts the switch when first awaited; `unavailable` when the session
  // drops the reply unanswered.
  boost::asio::awaitable<session::SwitchOutcome> switch_() override;
  bool copy_alternative() override { return session_.copy_template_alternative(copy_); }
  void answer(bool stop) override { session_.answer_learning(stop); }

 private:
  session::VelunorSession session_;
  TextCopy copy_;
};

}  // namespace velunor::ffi::screens
