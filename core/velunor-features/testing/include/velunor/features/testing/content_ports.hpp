#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velunor/async/oneshot.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/signer/identity_provider.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/links/links.hpp"
#include "velunor/features/ports/account_email_source.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/ports/link_opener.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/features/ports/permission_status.hpp"
#include "velunor/features/service/service_host.hpp"
#include "velunor/features/service/service_model.hpp"

// The shell's ports and the core's sources as the content screens' tests
// use them: each records its calls, and the asynchronous ones answer at
// once, when the test says, or never.
namespace velunor::features::testing {

// Calls that wait for the test's answer, or answer at once once told to.
template <typename T>
class HeldCalls {
 public:
  // Every later call answers `value` at once; calls already held stay held.
  void answer_inline(T value) {
    std::lock_guard lock(mutex_);
    inline_ = std::move(value);
  }
  std::size_t calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Blocks until `count` calls were made; false only after a minute.
  bool wait_for_calls(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return seen_.wait_for(lock, std::chrono::minutes(1), [&] { return calls_ >= count; });
  }
  // Answers the oldest held call; false when none is held.
  bool answer(T value) {
    std::optional<async::oneshot::Sender<T>> sender;
    {
      std::lock_guard lock(mutex_);
      if (held_.empty()) return false;
      sender.emplace(std::move(held_.front()));
      held_.pop_front();
    }
    (void)sender->send(std::move(value));
    return true;
  }

  // The fake's side: the answer, or none when the test has gone.
  boost::asio::awaitable<std::optional<T>> call() {
    std::optional<async::oneshot::Receiver<T>> receiver;
    {
      std::lock_guard lock(mutex_);
      ++calls_;
      seen_.notify_all();
      if (inline_) co_return *inline_;
      auto [sender, waiting] = async::oneshot::channel<T>();
      held_.push_back(std::move(sender));
      receiver.emplace(std::move(waiting));
    }
    auto answered = co_await receiver->receive();
    if (!answered) co_return std::nullopt;
    co_return std::move(*answered);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable seen_;
  std::size_t calls_ = 0;
  std::optional<T> inline_;
  std::deque<async::oneshot::Sender<T>> held_;
};

// Waits, for a minute at most, until `count` entries are recorded.
template <typename T>
class Recorded {
 public:
  void add(T value) {
    std::lock_guard lock(mutex_);
    values_.push_back(std::move(value));
    seen_.notify_all();
  }
  std::vector<T> values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  // The entries once `count` are there (all of them, after a minute).
  std::vector<T> wait_for(std::size_t count) const {
    std::unique_lock lock(mutex_);
    seen_.wait_for(lock, std::chrono::minutes(1), [&] { return values_.size() >= count; });
    return values_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable seen_;
  std::vector<T> values_;
};

class RecordingNavigator final : public ports::Navigator {
 public:
  std::string debug_form() const override { return "RecordingNavigator"; }
  void open(ports::ShellDestination destination) override { opened.add(destination); }
  Recorded<ports::ShellDestination> opened;
};

class RecordingLinkOpener final : public ports::LinkOpener {
 public:
  std::string debug_form() const override { return "RecordingLinkOpener"; }
  void open(const links::WebPage& page) override { opened.add(page.text()); }
  Recorded<std::string> opened;
};

// Integers with "," between thousands, and dates as
// "date <milliseconds> <style number>", years fixed and texts kept in the
// order given: texts a test can read back to what was formatted.
class GroupingFormatter final : public ports::Formatter {
 public:
  std::string debug_form() const override { return "GroupingFormatter"; }
  std::string integer(std::int64_t value) override;
  std::string date(std::int64_t epoch_milliseconds, ports::DateStyle style) override;
  std::int32_t year(std::int64_t) override { return 2024; }
  std::string elapsed(std::uint64_t seconds) override { return std::to_string(seconds) + " s"; }
  std::vector<std::uint32_t> order(const std::vector<std::string>& texts, ports::Collation) override;
};

// Answers the permissions it was given; counts its reads.
// Answers what it was given, or what a test granted since.
class FixedPermissions final : public ports::PermissionStatus {
 public:
  FixedPermissions(audio::microphone::MicrophoneAuthorization microphone, ports::AccessibilityTrust accessibility)
      : microphone_(microphone), accessibility_(accessibility) {}
  std::string debug_form() const override { return "FixedPermissions"; }
  audio::microphone::MicrophoneAuthorization microphone() override {
    reads.add(1);
    return microphone_.load();
  }
  ports::AccessibilityTrust accessibility() override { return accessibility_.load(); }
  void set_microphone(audio::microphone::MicrophoneAuthorization microphone) { microphone_ = microphone; }
  void set_accessibility(ports::AccessibilityTrust accessibility) { accessibility_ = accessibility; }
  Recorded<int> reads;

 private:
  std::atomic<audio::microphone::MicrophoneAuthorization> microphone_;
  std::atomic<ports::AccessibilityTrust> accessibility_;
};

class HeldEmailSource final : public ports::AccountEmailSource {
 public:
  std::string debug_form() const override { return "HeldEmailSource"; }
  boost::asio::awaitable<std::optional<std::string>> account_email() const override;
  mutable HeldCalls<std::optional<std::string>> answers;
};

// An identity provider whose state the test sets; it hands out no tokens.
class ScriptedIdentity final : public client::signer::IdentityProvider {
 public:
  explicit ScriptedIdentity(client::signer::IdentityState state) : state_(state) {}
  void set(client::signer::IdentityState state);
  boost::asio::awaitable<std::expected<protocol::Secret, client::error::IdentityFailure>> access_token() override;
  boost::asio::awaitable<std::expected<protocol::Secret, client::error::IdentityFailure>> refreshed_access_token()
      override;
  boost::asio::awaitable<client::signer::IdentityState> state() override;
  boost::asio::awaitable<std::expected<void, client::error::IdentityFailure>> sign_out() override;
  Recorded<client::signer::IdentityState> asked;

 private:
  std::mutex mutex_;
  client::signer::IdentityState state_;
};

// A screen in the service banner's place that records what it is told, in
// the order it was told.
class NoticeRecorder {
 public:
  static std::shared_ptr<NoticeRecorder> spawn(const async::RuntimeHandle& runtime, const context::AppContext& context);

  service::ServiceLink link() const { return *link_; }
  std::vector<service::ServiceInput> notices() const { return told_->values(); }
  std::vector<service::ServiceInput> wait_for(std::size_t count) const { return told_->wait_for(count); }

 private:
  std::shared_ptr<Recorded<service::ServiceInput>> told_ = std::make_shared<Recorded<service::ServiceInput>>();
  std::optional<service::ServiceLink> link_;
};

}  // namespace velunor::features::testing
