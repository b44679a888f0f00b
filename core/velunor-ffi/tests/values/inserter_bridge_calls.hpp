#pragma once

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "values/direct_insertion_shell.hpp"
#include "velunor/ffi/ports/insertion.hpp"
#include "velunor/protocol/views/action.hpp"
#include "velunor/session/execution/lease.hpp"
#include "velunor/session/target/context_reading.hpp"
#include "velunor/session/testing/test_dictation_server.hpp"

// The inserter bridge's calls as its tests make them: the planned insert,
// the outcomes it ends with, the session's lease, the reply exports as the
// shell calls them, and one operation of the bridge run on the test's own
// context.
namespace velunor::ffi::testing::direct::inserter_bridge_test {

namespace asio = boost::asio;
namespace execution = session::execution;
using execution::ActionExecution;
using session::ports::SwitchReply;
using session::target::CapturedTarget;
using session::target::RevalidationSnapshot;
using session::target::TargetSignals;
using session::testing::InMemoryField;

inline constexpr std::uint64_t inserter_handle = 3;

inline const pg::ActionId& action_id() {
  static const auto id =
      pg::ActionId::make(protocol::runtime::NativeText::from_text("22222222-2222-4222-8222-222222222222")).value();
  return id;
}

inline pg::DictationAction insert(std::string_view text, std::int64_t caret) {
  const protocol::views::action::DictationActionAnchor anchor{
      session::testing::TestDictationServer::session_id(), action_id(), session::testing::target_id(1),
      pg::ActionPrecondition::make(pg::SelectionRange::make(caret, caret).value(), std::nullopt, std::nullopt,
                                   std::nullopt)
          .value()};
  return protocol::views::action::insert_text(
             anchor, pg::ActionText::make(protocol::runtime::NativeText::from_text(text)).value())
      .value();
}

inline ActionExecution reported(const generated::ActionReport& report) {
  return lift<ActionExecution>(bytes({{0, 0, 0, 1}, lowered(report)})).value();
}
inline ActionExecution applied() { return reported({generated::ActionReport::applied{action_id(), std::nullopt}}); }
inline ActionExecution failed(pg::ActionFailureReason reason) {
  return reported({generated::ActionReport::failed{action_id(), std::nullopt, reason}});
}

inline RevalidationSnapshot snapshot_of(InMemoryField& field) {
  const auto captured = field.captured();
  auto reads = field.context_reads(captured);
  return RevalidationSnapshot::of(session::target::read_context(*reads, session::target::ContextTarget::of(captured),
                                                                pg::RequestedOperation::insert, false));
}

inline std::shared_ptr<execution::ActionLease> session_lease(std::shared_ptr<std::atomic<bool>> live = nullptr) {
  return std::make_shared<execution::ActionLease>(
      execution::ActionLease::make(false, nullptr, 0, [live] { return live == nullptr || live->load(); }));
}

// The reply exports as the shell calls them, each with a fresh clone.
inline std::string finish_insert(std::uint64_t reply, const Bytes& execution) {
  CoreCallStatus status{};
  velunor_ffi_fn_method_insertreply_finish(velunor_ffi_fn_clone_insertreply(reply, &status), shell_buffer(execution),
                                           &status);
  return status_text(status);
}
inline bool insert_cancelled(std::uint64_t reply) {
  CoreCallStatus status{};
  return velunor_ffi_fn_method_insertreply_is_cancelled(velunor_ffi_fn_clone_insertreply(reply, &status), &status) != 0;
}
inline void release_insert(std::uint64_t reply) {
  CoreCallStatus status{};
  velunor_ffi_fn_free_insertreply(reply, &status);
}

// An operation's outcome as the bytes the core writes for it, so that it
// can be awaited like any value.
inline Bytes bytes_of(const ActionExecution& execution) { return lowered(execution); }
// The core only reads a switch's answer: its case number, from 1, as the
// shell writes it.
inline Bytes bytes_of(SwitchReply reply) {
  return Bytes{0, 0, 0, static_cast<std::uint8_t>(static_cast<int>(reply) + 1)};
}
template <typename T>
asio::awaitable<Bytes> as_bytes(asio::awaitable<T> operation) {
  co_return bytes_of(co_await std::move(operation));
}

// One operation of the bridge on the test's own context: its outcome once it
// ended, "aborted", or empty while it waits.
class Running {
 public:
  template <typename T>
  Running(asio::io_context& context, asio::awaitable<T> operation)
      : context_(context),
        abort_(std::make_shared<asio::cancellation_signal>()),
        outcome_(std::make_shared<std::optional<Bytes>>()),
        aborted_(std::make_shared<bool>(false)) {
    asio::co_spawn(context, as_bytes(std::move(operation)),
                   asio::bind_cancellation_slot(
                       abort_->slot(), [out = outcome_, aborted = aborted_](std::exception_ptr error, Bytes value) {
                         if (error) {
                           *aborted = true;
                         } else {
                           *out = std::move(value);
                         }
                       }));
    settle();
  }
  void abort() {
    abort_->emit(asio::cancellation_type::terminal);
    settle();
  }
  void settle() {
    context_.restart();
    context_.poll();
  }
  const std::optional<Bytes>& outcome() const { return *outcome_; }
  bool aborted() const { return *aborted_; }

 private:
  asio::io_context& context_;
  std::shared_ptr<asio::cancellation_signal> abort_;
  std::shared_ptr<std::optional<Bytes>> outcome_;
  std::shared_ptr<bool> aborted_;
};

}  // namespace velunor::ffi::testing::direct::inserter_bridge_test
