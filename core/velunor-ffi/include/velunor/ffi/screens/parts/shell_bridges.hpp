#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/ports/link_opener.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/features/ports/permission_status.hpp"
#include "velunor/ffi/generated/screen_ports.hpp"
#include "velunor/ffi/screens/parts/session_ends.hpp"

// The shell's services every screen may use, as the screens' ports. Each
// call goes to the shell on the calling thread and waits for its answer;
// the shell serialises the calls on its main thread.
namespace velunor::ffi::screens {

// The answers come back unchanged: checking an order is the caller's part.
class FormatterBridge final : public features::ports::Formatter {
 public:
  explicit FormatterBridge(std::shared_ptr<generated::Formatter> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "FormatterBridge"; }

  std::string integer(std::int64_t value) override { return shell_->integer(value); }
  std::string date(std::int64_t epoch_milliseconds, features::ports::DateStyle style) override {
    return shell_->date(epoch_milliseconds, style);
  }
  std::int32_t year(std::int64_t epoch_milliseconds) override { return shell_->year(epoch_milliseconds); }
  std::string elapsed(std::uint64_t seconds) override { return shell_->elapsed(seconds); }
  std::vector<std::uint32_t> order(const std::vector<std::string>& texts,
                                   features::ports::Collation collation) override {
    return shell_->order(texts, collation);
  }

 private:
  std::shared_ptr<generated::Formatter> shell_;
};

// Going to re-authentication or enrolment ends the account session: the
// core hears of it before the shell navigates.
class NavigatorBridge final : public features::ports::Navigator {
 public:
  NavigatorBridge(std::shared_ptr<generated::Navigator> shell, std::shared_ptr<const SessionEnds> ends)
      : shell_(std::move(shell)), ends_(std::move(ends)) {}
  std::string debug_form() const override { return "NavigatorBridge"; }

  void open(features::ports::ShellDestination destination) override;

 private:
  std::shared_ptr<generated::Navigator> shell_;
  std::shared_ptr<const SessionEnds> ends_;
};

class LinkBridge final : public features::ports::LinkOpener {
 public:
  explicit LinkBridge(std::shared_ptr<generated::LinkOpener> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "LinkBridge"; }

  void open(const features::links::WebPage& page) override { shell_->open_link(page.text()); }

 private:
  std::shared_ptr<generated::LinkOpener> shell_;
};

class PermissionBridge final : public features::ports::PermissionStatus {
 public:
  explicit PermissionBridge(std::shared_ptr<generated::PermissionStatus> shell) : shell_(std::move(shell)) {}
  std::string debug_form() const override { return "PermissionBridge"; }

  audio::microphone::MicrophoneAuthorization microphone() override { return shell_->microphone_authorization(); }
  features::ports::AccessibilityTrust accessibility() override { return shell_->accessibility_trust(); }

 private:
  std::shared_ptr<generated::PermissionStatus> shell_;
};

}  // namespace velunor::ffi::screens
