#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "velunor/features/settings/ports.hpp"
#include "velunor/ffi/generated/settings_port_interfaces.hpp"

// The shell's application chooser and application names as the settings
// and templates screens' ports.
namespace velunor::ffi::screens::settings {

// What the shell answers a choice through. The first answer reaches the
// screen; a later one is dropped. Released unanswered, it answers none, so
// the screen never waits for a choice the shell forgot.
class ChooseReply final : public generated::ChooseReply {
 public:
  explicit ChooseReply(features::settings::AppChooser::Reply reply) : reply_(std::move(reply)) {}
  ChooseReply(const ChooseReply&) = delete;
  ChooseReply& operator=(const ChooseReply&) = delete;
  ~ChooseReply() override;

  void finish(const std::optional<std::string>& bundle_id) override;

 private:
  std::mutex mutex_;
  features::settings::AppChooser::Reply reply_;
};

// Hands the shell a fresh reply and returns at once: the shell shows its
// panel and answers later, on any thread.
class ChooserBridge final : public features::settings::AppChooser {
 public:
  explicit ChooserBridge(std::shared_ptr<generated::AppChooser> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "ChooserBridge"; }

  void choose(Reply reply) override;

 private:
  std::shared_ptr<generated::AppChooser> shell_;
};

// Asks the shell on the calling thread and waits for its answer.
class NamesBridge final : public features::settings::AppNames {
 public:
  explicit NamesBridge(std::shared_ptr<generated::AppNames> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "NamesBridge"; }

  std::optional<std::string> name(const std::string& bundle_id) override { return shell_->name(bundle_id); }

 private:
  std::shared_ptr<generated::AppNames> shell_;
};

}  // namespace velunor::ffi::screens::settings
