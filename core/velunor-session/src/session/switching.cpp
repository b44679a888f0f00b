#include "loop.hpp"

#include <variant>

#include "velunor/async/wall_clock.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/session/session/recovery.hpp"
#include "velunor/session/target/ascii_case.hpp"

namespace velunor::session {

using ports::SessionEvent;

namespace {

void answer(std::optional<async::oneshot::Sender<SwitchOutcome>>& reply, SwitchOutcome outcome) {
  if (reply) (void)reply->send(outcome);
}

// The held template's id and the application it was written into.
struct HeldPair {
  std::string template_id;
  std::string application;
};

HeldPair pair_of(const TemplateHeld& held) {
  return {held.outcome.template_id().text(), held.target.target().facts.bundle_id};
}

}  // namespace

bool SessionLoop::tap_candidate(async::Duration key_down, HoldIntent intent) const {
  if (intent == HoldIntent::replaceSelection) return false;
  const auto* access = shared_->policy();
  return shared_->published([&](const Published& published) {
    if (!published.template_held || !template_held::writable(published.template_held->target, access)) return false;
    return watchdogs::within_tap_reach(published.template_held->offered_at, key_down);
  });
}

void SessionLoop::tap_cleared(DictationAttemptId id, const target::ClearedTarget& cleared) {
  if (!tap_candidate_ || tap_candidate_->first != id) return;
  const bool same_application = shared_->published([&](const Published& published) {
    return published.template_held &&
           equal_ignoring_ascii_case(published.template_held->target.target().facts.bundle_id,
                                     cleared.target().facts.bundle_id);
  });
  if (!same_application) confirm_hold(id);
}

void SessionLoop::confirm_hold(DictationAttemptId id) {
  if (!tap_candidate_ || tap_candidate_->first != id) return;
  tap_candidate_.reset();
  if (current(id)) {
    attempt_->watchdogs.disarm(Watchdog::Tap);
    if (attempt_->announce_hold) {
      attempt_->announce_hold = false;
      notify(SessionEvent::HoldConfirmed{id});
    }
  }
  // A confirmed hold is a new dictation: what the last one left goes.
  deferred_ask_.reset();
  drop_kept();
}

void SessionLoop::switch_template(std::optional<async::oneshot::Sender<SwitchOutcome>> reply) {
  if (attempt_ || execution_ || switching_) {
    answer(reply, SwitchOutcome::unavailable);
    return;
  }
  const auto preferences = evidence();
  const auto* access = shared_->policy();
  std::optional<SwitchRequest> request;
  const auto outcome = shared_->published([&](const Published& published) {
    if (!published.template_held) return SwitchOutcome::unavailable;
    const TemplateHeld& held = *published.template_held;
    if (!template_held::writable(held.target, access)) return SwitchOutcome::unavailable;
    if (held.copy_offered) return SwitchOutcome::copyOffered;
    request = SwitchRequest{SwitchKind::templateSwitch,
                            held.hold_number,
                            held.target,
                            held.written,
                            held.alternative,
                            target::ContextPreferencePolicy::grant(held.target, preferences)};
    return SwitchOutcome::switched;
  });
  if (!request) {
    answer(reply, outcome);
    return;
  }
  run_switch(std::move(*request), std::move(reply));
}

void SessionLoop::use_heard_instead(async::oneshot::Sender<SwitchOutcome> reply) {
  std::optional<async::oneshot::Sender<SwitchOutcome>> caller(std::move(reply));
  if (attempt_ || execution_ || switching_) {
    answer(caller, SwitchOutcome::unavailable);
    return;
  }
  const auto preferences = evidence();
  const auto* access = shared_->policy();
  std::optional<SwitchRequest> request;
  const auto outcome = shared_->published([&](const Published& published) {
    const auto& heard = published.last_heard;
    if (!heard || !recovery::recovery_allowed(heard->scope, access)) return SwitchOutcome::unavailable;
    if (!heard->written || !heard->target || !template_held::writable(*heard->target, access)) {
      return SwitchOutcome::copyOffered;
    }
    request = SwitchRequest{SwitchKind::useHeard,
                            heard->hold_number,
                            *heard->target,
                            *heard->written,
                            template_switch::respaced(heard->heard, *heard->written),
                            target::ContextPreferencePolicy::grant(*heard->target, preferences)};
    return SwitchOutcome::switched;
  });
  if (!request) {
    answer(caller, outcome);
    return;
  }
  run_switch(std::move(*request), std::move(caller));
}

void SessionLoop::run_switch(SwitchRequest request, std::optional<async::oneshot::Sender<SwitchOutcome>> reply) {
  switching_ = true;
  sync();
  notify(SessionEvent::Busy{true});
  auto task = [](SwitchRequest req, std::shared_ptr<ports::TextInserter> inserter, Poster poster,
                 std::optional<async::oneshot::Sender<SwitchOutcome>> caller) -> asio::awaitable<void> {
    // Without a grant for the target nothing is written.
    ports::SwitchReply shell_reply = ports::SwitchReply::unavailable;
    if (req.grant) {
      auto switching = inserter->switch_inserted(req.target.target(), req.expected, req.replacement, *req.grant);
      shell_reply = co_await std::move(switching);
    }
    (void)poster.post(Command{Command::Switched{req.kind, req.hold_number, shell_reply, std::move(caller)}});
  };
  (void)runtime_.spawn(task(std::move(request), ports_.inserter, poster_, std::move(reply)));
}

void SessionLoop::switched(Command::Switched done) {
  switching_ = false;
  sync();
  SwitchOutcome outcome = SwitchOutcome::copyOffered;
  if (done.kind == SwitchKind::useHeard) {
    if (done.reply == ports::SwitchReply::switched) {
      shared_->published([&](Published& published) {
        auto& heard = published.last_heard;
        if (heard && heard->hold_number == done.hold_number && heard->written) {
          heard->written = template_switch::respaced(heard->heard, *heard->written);
        }
        published.template_held.reset();
      });
      notify(SessionEvent::Template{false});
      outcome = SwitchOutcome::switched;
    }
  } else {
    const auto now = ports_.clock->now();
    const bool learning = ports_.templates != nullptr;
    std::optional<LearningWrite> counted;
    const bool found = shared_->published([&](Published& published) {
      if (!published.template_held || published.template_held->hold_number != done.hold_number) return false;
      TemplateHeld& held = *published.template_held;
      if (done.reply == ports::SwitchReply::switched) {
        const auto before = held.inserted;
        std::swap(held.written, held.alternative);
        held.inserted = before == wire::TemplateInserted::formatted ? wire::TemplateInserted::plain
                                                                    : wire::TemplateInserted::formatted;
        held.copy_offered = false;
        held.text_changed = false;
        held.offered_at = now;
        auto& heard = published.last_heard;
        if (heard && heard->hold_number == held.hold_number && heard->written) heard->written = held.written;
        if (learning && !held.learning_counted && template_switch::learns_from(held.outcome.how(), before, held)) {
          held.learning_counted = true;
          const auto [template_id, application] = pair_of(held);
          counted = LearningWrite{LearningWrite::SwitchedOff{template_id, application, held.hold_number}};
        }
        outcome = SwitchOutcome::switched;
      } else {
        held.copy_offered = true;
        held.text_changed = done.reply == ports::SwitchReply::changed;
      }
      return true;
    });
    if (counted) learn(std::move(*counted));
    if (found) notify(SessionEvent::Template{template_available()});
  }
  notify(SessionEvent::Busy{attempt_.has_value() || execution_.has_value()});
  answer(done.caller, outcome);
}

void SessionLoop::learn(LearningWrite write) {
  if (!ports_.templates) return;
  if (!learning_writes_ || learning_writes_->first.is_closed()) {
    auto [sender, receiver] = async::mpsc::unbounded_channel<std::pair<std::uint64_t, LearningWrite>>();
    auto task = runtime_.spawn(
        template_switch::learning_writes(ports_.templates, poster_, learning_epoch_, std::move(receiver)));
    learning_writes_.emplace(std::move(sender), std::move(task));
  }
  (void)learning_writes_->first.send(std::pair{learning_epoch_->load(), std::move(write)});
}

void SessionLoop::learning_asked(std::uint64_t hold_number) {
  if (tap_candidate_) {
    // Asked once the tap has switched; a confirmed hold drops it.
    deferred_ask_ = hold_number;
    return;
  }
  std::optional<HeldPair> asked;
  shared_->published([&](Published& published) {
    auto& held = published.template_held;
    if (!held || held->hold_number != hold_number || held->asking) return;
    held->asking = true;
    asked = pair_of(*held);
  });
  if (!asked) return;
  notify(SessionEvent::TemplateLearning{true});
  learn(LearningWrite{LearningWrite::Asked{asked->template_id, asked->application}});
}

void SessionLoop::answer_learning(bool yes) {
  std::optional<HeldPair> answered;
  shared_->published([&](Published& published) {
    auto& held = published.template_held;
    if (!held || !held->asking) return;
    held->asking = false;
    answered = pair_of(*held);
  });
  if (!answered) return;
  notify(SessionEvent::TemplateLearning{false});
  // A no leaves the count at its top and asked: the question does not return.
  if (!yes) return;
  auto date = wire::IsoDate::make(
      protocol::runtime::NativeText::from_text(async::wall_clock::utc_date(ports_.wall_clock->epoch_milliseconds())));
  if (!date) return;
  learn(LearningWrite{LearningWrite::Learned{answered->template_id, answered->application, std::move(*date)}});
}

void SessionLoop::stop_learning() {
  learning_epoch_->fetch_add(1);
  deferred_ask_.reset();
  if (learning_writes_) {
    learning_writes_->second.abort();
    learning_writes_.reset();
  }
}

void SessionLoop::forget_template() {
  shared_->published([](Published& published) { published.template_held.reset(); });
  notify(SessionEvent::Template{false});
}

void SessionLoop::forget_template_preview() { shared_->set_template_preview(std::nullopt); }

bool SessionLoop::template_available() const {
  if (execution_) return false;
  return shared_->published([](const Published& published) { return published.template_held.has_value(); });
}

asio::awaitable<void> SessionLoop::practice_stopped(const std::weak_ptr<practice::PracticeLink>& link) {
  const bool same = !practice_.owner_before(link) && !link.owner_before(practice_);
  if (!same) co_return;
  practice_.reset();
  if (std::holds_alternative<DictationPhase::Listening>(phase_.value) ||
      std::holds_alternative<DictationPhase::Writing>(phase_.value)) {
    const InboxEvent cancel{InboxEvent::Cancel{}};
    co_await handle_inbox(cancel);
  }
}

}  // namespace velunor::session
