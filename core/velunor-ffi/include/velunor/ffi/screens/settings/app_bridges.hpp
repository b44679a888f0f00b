#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "velunor/features/settings/ports.hpp"
#include "velunor/ffi/generated/settings_port_interfaces.hpp"

// The shell's application chooser, application names and application mover
// as the settings and templates screens' ports.
namespace velunor::ffi::screens::settings {

// The one answer of a reply object: the first answer goes through, a later
// one is dropped, and a reply released unanswered gives `unanswered`, so the
// screen never waits for an answer the shell forgot.
template <typename Value>
class FirstAnswer {
 public:
  using Reply = features::settings::LaterReply<Value>;
  FirstAnswer(Reply reply, Value unanswered) : reply_(std::move(reply)), unanswered_(std::move(unanswered)) {}
  FirstAnswer(const FirstAnswer&) = delete;
  FirstAnswer& operator=(const FirstAnswer&) = delete;
  ~FirstAnswer() {
    if (reply_) reply_(std::move(unanswered_));
  }

  void give(Value value) {
    Reply taken;
    {
      std::lock_guard lock(mutex_);
      taken = std::exchange(reply_, Reply{});
    }
    // Called outside the lock: the reply posts to the screen's inbox.
    if (taken) taken(std::move(value));
  }

  // True once answered, or once the screen that asked stopped waiting.
  bool is_cancelled() const {
    std::lock_guard lock(mutex_);
    return !reply_ || !reply_.waits();
  }

 private:
  mutable std::mutex mutex_;
  Reply reply_;
  Value unanswered_;
};

// What the shell answers a choice through; unanswered, no application.
class ChooseReply final : public generated::ChooseReply {
 public:
  explicit ChooseReply(features::settings::AppChooser::Reply reply) : answer_(std::move(reply), std::nullopt) {}

  void finish(const std::optional<std::string>& bundle_id) override { answer_.give(bundle_id); }
  bool is_cancelled() override { return answer_.is_cancelled(); }

 private:
  FirstAnswer<std::optional<std::string>> answer_;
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

// What the shell answers a move into the Applications folder through;
// unanswered, `failed`: a move nobody reported did not happen.
class MoveReply final : public generated::MoveReply {
 public:
  explicit MoveReply(features::settings::AppInstaller::Reply reply)
      : answer_(std::move(reply), features::generated::AppMoveOutcome::failed) {}

  void finish(const features::generated::AppMoveOutcome& outcome) override { answer_.give(outcome); }
  bool is_cancelled() override { return answer_.is_cancelled(); }

 private:
  FirstAnswer<features::generated::AppMoveOutcome> answer_;
};

// Whether the application must move is asked on the calling thread; the
// move itself hands the shell a fresh reply and returns at once.
class InstallerBridge final : public features::settings::AppInstaller {
 public:
  explicit InstallerBridge(std::shared_ptr<generated::AppInstaller> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "InstallerBridge"; }

  bool needs_move() override { return shell_->needs_move(); }
  void move_and_relaunch(Reply reply) override;

 private:
  std::shared_ptr<generated::AppInstaller> shell_;
};

}  // namespace velunor::ffi::screens::settings
