#include "velunor/async/race.hpp"
#include "velunor/async/timeout.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <optional>
#include <ostream>

namespace velunor::async::detail {

namespace asio = boost::asio;

// Everything but the handler's hand-off is touched only on `strand`.
struct RaceControl {
  asio::any_io_executor strand;
  std::array<asio::cancellation_signal, 2> signals;
  std::array<bool, 2> launched{};
  std::array<bool, 2> ended{};
  int winner = -1;
  std::exception_ptr error;
  bool completed = false;
  // Emplaced, never assigned (see the waiters' handler).
  std::optional<asio::any_completion_handler<void(std::exception_ptr)>> handler;
  asio::any_io_executor handler_executor;
};

namespace {

bool runs_on_strand(const asio::any_io_executor& executor) {
  return executor.target<asio::strand<asio::any_io_executor>>() != nullptr ||
         executor.target<asio::strand<asio::io_context::executor_type>>() != nullptr;
}

void cancel_branch(RaceControl& c, std::size_t index) {
  if (c.launched[index] && !c.ended[index]) c.signals[index].emit(asio::cancellation_type::terminal);
}

void finish_if_done(RaceControl& c) {
  if (c.completed) return;
  for (std::size_t i = 0; i < 2; ++i) {
    if (c.launched[i] && !c.ended[i]) return;
  }
  c.completed = true;
  std::exception_ptr outcome =
      c.winner >= 0 ? c.error : std::make_exception_ptr(boost::system::system_error(asio::error::operation_aborted));
  asio::post(c.handler_executor, [handler = std::move(*c.handler), outcome]() mutable { std::move(handler)(outcome); });
}

void start_branch(const std::shared_ptr<RaceControl>& control, std::size_t index, asio::awaitable<void> body) {
  control->launched[index] = true;
  asio::co_spawn(
      control->strand, std::move(body),
      asio::bind_cancellation_slot(control->signals[index].slot(),
                                   asio::bind_executor(control->strand, [control, index](std::exception_ptr e) {
                                     RaceControl& c = *control;
                                     c.ended[index] = true;
                                     // A branch that throws first wins with its exception;
                                     // a loser's exception (its cancellation) is dropped.
                                     if (e && c.winner < 0) {
                                       c.winner = static_cast<int>(index);
                                       c.error = e;
                                       cancel_branch(c, 1 - index);
                                     }
                                     finish_if_done(c);
                                   })));
}

struct CancelRace {
  std::weak_ptr<RaceControl> control;
  void operator()(asio::cancellation_type_t type) {
    if (type == asio::cancellation_type::none) return;
    auto c = control.lock();
    if (!c) return;
    // At once when the cancellation comes on the race's strand, as a task's
    // abort does: a branch woken just before it must find itself cancelled
    // when it resumes, and take nothing. From elsewhere it queues there.
    asio::dispatch(c->strand, [c] {
      if (c->completed) return;
      cancel_branch(*c, 0);
      cancel_branch(*c, 1);
    });
  }
};

}  // namespace

std::shared_ptr<RaceControl> new_race() { return std::make_shared<RaceControl>(); }

bool race_claim(RaceControl& control, std::size_t index) {
  if (control.winner >= 0) return false;
  control.winner = static_cast<int>(index);
  cancel_branch(control, 1 - index);
  return true;
}

asio::awaitable<void> run_race(std::shared_ptr<RaceControl> control, asio::awaitable<void> first,
                               asio::awaitable<void> second) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::exception_ptr)>(
      [control = std::move(control), first = std::move(first), second = std::move(second)](auto handler) mutable {
        asio::any_io_executor executor = asio::get_associated_executor(handler);
        control->handler_executor = executor;
        control->strand = runs_on_strand(executor) ? executor : asio::any_io_executor(asio::make_strand(executor));
        control->handler.emplace(std::move(handler));
        // The slot of the wrapped handler: the wrapper chains its own state
        // into the caller's slot.
        auto slot = asio::get_associated_cancellation_slot(*control->handler);
        if (slot.is_connected()) slot.template emplace<CancelRace>(CancelRace{control});
        asio::dispatch(control->strand, [control, first = std::move(first), second = std::move(second)]() mutable {
          // The first branch runs at once, up to its first suspension; when it
          // has already won, the second is dropped without ever running.
          start_branch(control, 0, std::move(first));
          if (control->winner < 0) start_branch(control, 1, std::move(second));
        });
      },
      asio::use_awaitable);
}

}  // namespace velunor::async::detail

namespace velunor::async {

std::ostream& operator<<(std::ostream& out, Elapsed) { return out << "Elapsed"; }

}  // namespace velunor::async
