#include "velunor/features/setup/flow.hpp"

#include <algorithm>

#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::setup::flow {

namespace {

namespace g = generated;
namespace copy = protocol::copy;
using audio::microphone::MicrophoneAuthorization;
using effect::SetupEffect;
using Kind = SetupStepKind;
using Screen = g::SetupSignInScreen;
using SI = g::SetupScreenIntent;

bool permission(Kind kind) { return kind == Kind::microphone || kind == Kind::accessibility || kind == Kind::keyboard; }
bool later(Kind kind) { return kind == Kind::shortcut || kind == Kind::privacy || kind == Kind::practice; }

std::optional<context::HoldKey> key_of(const g::KeyRegistration& registration) {
  return std::visit(
      [](const auto& r) -> std::optional<context::HoldKey> {
        if constexpr (requires { r.key; }) {
          return r.key;
        } else {
          return std::nullopt;
        }
      },
      registration.value);
}

}  // namespace

// ---- The plan -------------------------------------------------------------------

SetupPlan SetupPlan::mac() {
  return {{Kind::profession, Kind::microphone, Kind::accessibility, Kind::shortcut, Kind::privacy}};
}

SetupPlan SetupPlan::iphone() { return {{Kind::profession, Kind::microphone, Kind::keyboard, Kind::practice}}; }

bool SetupPlan::has(Kind kind) const { return std::ranges::find(steps, kind) != steps.end(); }

std::vector<Kind> SetupPlan::permissions() const {
  std::vector<Kind> list;
  std::ranges::copy_if(steps, std::back_inserter(list), permission);
  return list;
}

std::vector<Kind> SetupPlan::rest() const {
  std::vector<Kind> list;
  std::ranges::copy_if(steps, std::back_inserter(list), later);
  return list;
}

// ---- The model ------------------------------------------------------------------

SetupModel::SetupModel(SetupFacts facts)
    : facts_(facts),
      plan_(facts.phone ? SetupPlan::iphone() : SetupPlan::mac()),
      sign_in_({facts.has_device_gate, facts.privacy_link, facts.account_link, facts.terms_link, facts.phone}),
      profession_(facts.has_profession_port),
      microphone_(facts.rows_available, facts.phone),
      privacy_(facts.has_context_port, facts.has_reliability_switch),
      keyboard_(facts.privacy_link),
      completion_(facts.phone),
      first_dictation_(facts.has_practice_port) {}

effect::SetupEffects SetupModel::reduce(SetupInput input) {
  std::optional<g::SetupPage> before;
  if (!walking()) before = compute_page();
  apply(input);
  if (walking()) {
    if (!frozen_ && before) frozen_ = std::move(before);
  } else {
    frozen_.reset();
  }
  return std::exchange(effects_, {});
}

bool SetupModel::completed(const SetupReadings& readings) const {
  return plan_.completed(readings.local.setup_completed, readings.local.hold_key.has_value());
}

void SetupModel::run(effect::SetupEffects steps) {
  for (auto& e : steps) effects_.push_back(std::move(e));
}

void SetupModel::show(Stage stage) {
  if (first_dictation_.running()) first_dictation_.leave(effects_);
  stage_ = stage;
  emit(SetupEffect::PauseHotkey{stage == Stage::shortcut});
  emit(SetupEffect::Signal{g::SetupSignal::progress});
}

void SetupModel::begin_walk(Stage target) {
  ++read_generation_;
  walk_target_ = target;
  emit(SetupEffect::Read{target == Stage::signIn ? effect::ReadPurpose::walkToSignIn : effect::ReadPurpose::walk,
                         std::nullopt, 0, read_generation_});
}

void SetupModel::permission_done(Kind kind) {
  const auto permissions = plan_.permissions();
  auto at = std::ranges::find(permissions, kind);
  if (at != permissions.end()) ++at;
  begin_walk(at == permissions.end() ? Stage::done : static_cast<Stage>(*at));
}

void SetupModel::open_first_permission() {
  const auto permissions = plan_.permissions();
  begin_walk(permissions.empty() ? Stage::done : static_cast<Stage>(permissions.front()));
}

void SetupModel::open_accessibility() {
  begin_walk(plan_.has(Kind::accessibility) ? Stage::accessibility : Stage::done);
}

void SetupModel::read_recheck() {
  const bool waits = stage_ == Stage::microphone || stage_ == Stage::accessibility || stage_ == Stage::shortcut ||
                     stage_ == Stage::keyboard;
  if (!waits || walking()) return;
  ++read_generation_;
  emit(SetupEffect::Read{effect::ReadPurpose::recheck, std::nullopt, 0, read_generation_});
}

bool SetupModel::enter(Kind kind, const SetupReadings& readings) {
  switch (kind) {
    case Kind::profession:
      return false;
    case Kind::microphone:
      return microphone_.enter(readings.microphone);
    case Kind::accessibility:
      return accessibility_.enter(readings.accessibility, effects_);
    case Kind::shortcut:
      return shortcut_.enter(readings.local.hold_key, readings.conflicts, effects_);
    case Kind::privacy:
      privacy_.reset();
      if (readings.local.privacy_seen) return false;
      privacy_.enter(readings.local.clipboard_consent, readings.local.reliability_diagnostics, effects_);
      return true;
    case Kind::keyboard: {
      bool passed = false;
      const bool shown =
          keyboard_.enter(readings.local.keyboard_step_passed, readings.local.keyboard_trip, passed, effects_);
      if (passed) emit(SetupEffect::WriteLocal{{g::SetupLocalChange::keyboardStepPassed{}}});
      return shown;
    }
    case Kind::practice:
      if (practice_done_) return false;
      practice_available_ = true;
      return true;
  }
  return false;
}

bool SetupModel::enter_first(const std::vector<Kind>& candidates, const SetupReadings& readings) {
  for (const Kind kind : candidates) {
    if (enter(kind, readings)) {
      show(static_cast<Stage>(kind));
      return true;
    }
  }
  return false;
}

void SetupModel::walk(Stage target, SetupReadings readings) {
  switch (target) {
    case Stage::done:
      resume(std::move(readings));
      return;
    case Stage::shortcutAgain:
      if (!plan_.has(Kind::shortcut)) {
        resume(std::move(readings));
        return;
      }
      shortcut_.show(readings.local.hold_key, readings.conflicts, effects_);
      show(Stage::shortcut);
      return;
    case Stage::signIn:
      if (other_devices_) {
        fill_in_ = !completed(readings);
        other_devices_ = false;
      }
      if (completed(readings)) {
        finish(readings);
        return;
      }
      if (plan_.has(Kind::profession) && profession_.start(effects_)) {
        show(Stage::profession);
        return;
      }
      if (!enter_first(plan_.permissions(), readings)) resume(std::move(readings));
      return;
    default: {
      const auto permissions = plan_.permissions();
      auto from = std::ranges::find(permissions, static_cast<Kind>(target));
      if (!enter_first({from, permissions.end()}, readings)) resume(std::move(readings));
      return;
    }
  }
}

void SetupModel::resume(SetupReadings readings) {
  if (fill_in_) {
    fill_in_ = false;
    if (plan_.needs_key() && !readings.local.hold_key) {
      if (const auto key = shortcut::ShortcutStep::free_preset(readings.conflicts)) {
        emit(SetupEffect::WriteLocal{{g::SetupLocalChange::holdKey{*key}}});
        readings.local.hold_key = *key;
      }
    }
    if (plan_.has(Kind::privacy)) {
      emit(SetupEffect::WriteLocal{{g::SetupLocalChange::privacySeen{}}});
      readings.local.privacy_seen = true;
    }
  }
  if (!enter_first(plan_.rest(), readings)) finish(readings);
}

void SetupModel::finish(const SetupReadings& readings) {
  const auto& stored = readings.local;
  if (chosen_key_ && std::ranges::find(stored.hold_keys, *chosen_key_) != stored.hold_keys.end()) {
    display_key_ = *chosen_key_;
  } else if (stored.hold_key) {
    display_key_ = *stored.hold_key;
  } else {
    display_key_ = context::default_hold_key();
  }
  completion_.set_shown(true);
  if (!completed(readings)) {
    newly_completed_ = true;
    emit(SetupEffect::WriteLocal{{g::SetupLocalChange::setupCompleted{}}});
  }
  kept_trust_ = readings.accessibility;
  practise_on_done();
  stage_ = Stage::done;
  emit(SetupEffect::PauseHotkey{false});
  emit(SetupEffect::Signal{g::SetupSignal::progress});
}

void SetupModel::practise_on_done() {
  if (!facts_.phone && window_key_ && !signing_out()) {
    first_dictation_.enter(display_key_, kept_trust_, effects_);
  } else if (first_dictation_.running()) {
    first_dictation_.leave(effects_);
  }
}

void SetupModel::leave_done() {
  first_dictation_.leave(effects_);
  completion_.set_shown(false);
}

void SetupModel::leave_all() {
  profession_.reset();
  microphone_.leave(effects_);
  accessibility_.leave(effects_);
  shortcut_.leave(effects_);
  first_dictation_.leave(effects_);
  privacy_.reset();
  keyboard_.leave(effects_);
  completion_.set_shown(false);
  practice_available_ = false;
  practice_done_ = false;
}

// The account is gone from this device: back to sign-in with nothing left
// running.
void SetupModel::lose_account() {
  fill_in_ = false;
  other_devices_ = false;
  profession_.know(std::nullopt);
  ++read_generation_;
  walk_target_ = Stage::none;
  leave_all();
  emit(SetupEffect::HotkeySession{false});
  show(Stage::signIn);
}

void SetupModel::deletion_pending() {
  lose_account();
  sign_in_.require_reauthentication();
  sign_in_.show_deletion_pending();
  emit(SetupEffect::Signal{g::SetupSignal::deletionPending});
}

void SetupModel::run_sign_in(sign_in::SignInActions actions) {
  for (auto& call : actions.calls) {
    if (std::holds_alternative<SetupEffect::SignOut>(call.value) && first_dictation_.running()) {
      first_dictation_.leave(effects_);
    }
    effects_.push_back(std::move(call));
  }
  using O = sign_in::SignInOutcome::Kind;
  for (auto& outcome : actions.outcomes) {
    switch (outcome.kind) {
      case O::signedIn:
        emit(SetupEffect::HotkeySession{true});
        begin_walk(Stage::signIn);
        break;
      case O::signedOut:
        lose_account();
        break;
      case O::signInNeeded:
        emit(SetupEffect::Signal{g::SetupSignal::signInNeeded});
        break;
      case O::reauthenticationRequired:
        lose_account();
        sign_in_.require_reauthentication();
        break;
      case O::approvalNeeded:
        profession_.know(std::nullopt);
        if (stage_ != Stage::signIn) {
          ++read_generation_;
          walk_target_ = Stage::none;
          leave_all();
          emit(SetupEffect::HotkeySession{false});
          show(Stage::signIn);
        }
        emit(SetupEffect::Signal{g::SetupSignal::approvalNeeded});
        break;
      case O::adopted: {
        const auto& bootstrap = *outcome.bootstrap;
        // Without knowing which device read the answer, none counts as
        // another: the full setup is the safe way.
        const auto& self = bootstrap.reading_device();
        other_devices_ = self && std::ranges::any_of(bootstrap.devices(), [&](const auto& device) {
                           return device.status().value() != protocol::generated::DeviceStatus::revoked &&
                                  !(device.device_id() == *self);
                         });
        profession_.know(bootstrap.preferences().profession());
        emit(SetupEffect::AdoptAccount{bootstrap});
        break;
      }
      case O::deletionPending:
        deletion_pending();
        break;
    }
  }
}

void SetupModel::rechecked(const SetupReadings& readings) {
  switch (stage_) {
    case Stage::microphone:
      if (microphone_.recheck(readings.microphone, effects_)) permission_done(Kind::microphone);
      break;
    case Stage::accessibility:
      if (accessibility_.recheck(readings.accessibility, effects_)) begin_walk(Stage::done);
      break;
    case Stage::shortcut:
      shortcut_.recheck(readings.conflicts);
      break;
    case Stage::keyboard:
      // A check that finds the keyboard passes the step as Continue does.
      if (keyboard_.recheck(effects_)) {
        emit(SetupEffect::WriteLocal{{g::SetupLocalChange::keyboardStepPassed{}}});
        permission_done(Kind::keyboard);
      }
      break;
    default:
      break;
  }
}

void SetupModel::apply(const SetupInput::Read& input) {
  switch (input.purpose) {
    case effect::ReadPurpose::walkToSignIn:
    case effect::ReadPurpose::walk:
      if (input.generation == read_generation_ && walking()) {
        const Stage target = std::exchange(walk_target_, Stage::none);
        walk(target, input.readings);
      }
      break;
    case effect::ReadPurpose::recheck:
      if (input.generation == read_generation_) rechecked(input.readings);
      break;
    case effect::ReadPurpose::keyCheck:
      if (input.key) shortcut_.select_read(input.argument, *input.key, input.readings.conflicts, effects_);
      break;
  }
}

void SetupModel::first_dictation_intent(const SI::firstDictation& choice) {
  using V = first_dictation::Verdict;
  const V verdict = first_dictation_.perform(choice.intent, effects_);
  const bool leaves = verdict != V::stay && verdict != V::retry;
  if (leaves && stage_ == Stage::done && completion_.shown()) leave_done();
  switch (verdict) {
    case V::stay:
      break;
    case V::practised:
    case V::skipped:
      emit(SetupEffect::WriteLocal{{g::SetupLocalChange::firstDictation{
          verdict == V::practised ? g::StoredFirstDictation::practised : g::StoredFirstDictation::skipped}}});
      begin_walk(Stage::done);
      break;
    case V::retry:
      emit(SetupEffect::RetryHotkey{});
      break;
    case V::changeKey:
      begin_walk(Stage::shortcutAgain);
      break;
    case V::openAccessibility:
      open_accessibility();
      break;
    case V::openMicrophone:
      open_first_permission();
      break;
  }
}

void SetupModel::done_intent(const SI::done& choice) {
  using D = g::SetupDoneIntent;
  const auto verdict = completion_.perform(choice.intent, signing_out());
  if (!verdict) return;
  switch (*verdict) {
    case D::startUsing:
      emit(SetupEffect::Signal{g::SetupSignal::closeWindow});
      break;
    case D::openSettings:
      emit(SetupEffect::Signal{g::SetupSignal::openSettings});
      break;
    case D::openAccessibility:
      leave_done();
      open_accessibility();
      break;
    case D::changeKey:
      leave_done();
      begin_walk(Stage::shortcutAgain);
      break;
    case D::retryHotkey:
      emit(SetupEffect::RetryHotkey{});
      break;
    case D::tryInMessages:
      emit(SetupEffect::Signal{g::SetupSignal::openMessages});
      break;
    case D::tryInMail:
      emit(SetupEffect::Signal{g::SetupSignal::openMail});
      break;
  }
}

void SetupModel::keyboard_intent(const SI::keyboard& choice) {
  switch (keyboard_.perform(choice.intent, effects_)) {
    case phone_keyboard::Verdict::none:
      break;
    case phone_keyboard::Verdict::passed:
      emit(SetupEffect::WriteLocal{{g::SetupLocalChange::keyboardStepPassed{}}});
      permission_done(Kind::keyboard);
      break;
    case phone_keyboard::Verdict::voice:
      emit(SetupEffect::OpenPrivacyNotice{});
      break;
  }
}

void SetupModel::window_opened() {
  if (closed_mid_setup_) {
    closed_mid_setup_ = false;
    if (stage_ != Stage::signIn) {
      leave_all();
      begin_walk(Stage::signIn);
    }
  }
}

void SetupModel::window_closed() {
  window_key_ = false;
  if (stage_ != Stage::signIn) {
    closed_mid_setup_ = true;
    ++read_generation_;
    walk_target_ = Stage::none;
    leave_all();
    emit(SetupEffect::PauseHotkey{false});
  }
}

void SetupModel::registration_changed(const SI::registrationChanged& changed) {
  if (const auto key = key_of(changed.registration)) {
    chosen_key_ = *key;
    display_key_ = *key;
  } else {
    chosen_key_.reset();
  }
  completion_.set_problem(completion::HoldKeyProblem::of(changed.registration));
  first_dictation_.hotkey_changed(changed.registration);
}

void SetupModel::apply(SetupInput::Intent& input) {
  std::visit(
      [&](auto& i) {
        using T = std::decay_t<decltype(i)>;
        sign_in::SignInActions actions;
        if constexpr (std::is_same_v<T, SI::signIn>) {
          sign_in_.perform(i.intent, actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SI::submitAddress>) {
          sign_in_.perform({g::SetupSignInIntent::sendCode{}}, actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SI::address>) {
          sign_in_.set_address(i.text);
        } else if constexpr (std::is_same_v<T, SI::code>) {
          sign_in_.enter_code(i.text, actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SI::profession>) {
          if (profession_.perform(i.intent, effects_)) open_first_permission();
        } else if constexpr (std::is_same_v<T, SI::microphone>) {
          if (microphone_.perform(i.intent, effects_)) permission_done(Kind::microphone);
        } else if constexpr (std::is_same_v<T, SI::accessibility>) {
          if (accessibility_.perform(i.intent, effects_)) begin_walk(Stage::done);
        } else if constexpr (std::is_same_v<T, SI::shortcut>) {
          if (const auto chosen = shortcut_.perform(i.intent, effects_)) {
            emit(SetupEffect::WriteLocal{{g::SetupLocalChange::holdKey{*chosen}}});
            begin_walk(Stage::done);
          }
        } else if constexpr (std::is_same_v<T, SI::firstDictation>) {
          first_dictation_intent(i);
        } else if constexpr (std::is_same_v<T, SI::done>) {
          done_intent(i);
        } else if constexpr (std::is_same_v<T, SI::privacy>) {
          if (privacy_.perform(i.intent, effects_)) begin_walk(Stage::done);
        } else if constexpr (std::is_same_v<T, SI::keyboard>) {
          keyboard_intent(i);
        } else if constexpr (std::is_same_v<T, SI::practice>) {
          if (facts_.phone && practice_available_ && !practice_done_) {
            practice_done_ = true;
            begin_walk(Stage::done);
          }
        } else if constexpr (std::is_same_v<T, SI::keyboardPresence>) {
          if (keyboard_.presence(i.presence)) read_recheck();
        } else if constexpr (std::is_same_v<T, SI::activated>) {
          microphone_.activated();
          read_recheck();
          emit(SetupEffect::RefreshHotkey{});
        } else if constexpr (std::is_same_v<T, SI::resigned>) {
          keyboard_.resign_active();
          microphone_.resign_active(effects_);
        } else if constexpr (std::is_same_v<T, SI::windowOpened>) {
          window_opened();
        } else if constexpr (std::is_same_v<T, SI::windowClosed>) {
          window_closed();
        } else if constexpr (std::is_same_v<T, SI::windowBecameKey>) {
          const bool was = std::exchange(window_key_, true);
          if (!was && completion_.shown() && !walking()) practise_on_done();
        } else if constexpr (std::is_same_v<T, SI::windowResignedKey>) {
          window_key_ = false;
          if ((completion_.shown() && !walking()) || first_dictation_.running()) first_dictation_.leave(effects_);
        } else if constexpr (std::is_same_v<T, SI::signOut>) {
          sign_in_.sign_out(actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SI::requireEnrollment>) {
          sign_in_.require_enrollment(actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SI::requireReauthentication>) {
          lose_account();
          sign_in_.require_reauthentication();
        } else if constexpr (std::is_same_v<T, SI::accountDeletionPending>) {
          deletion_pending();
        } else if constexpr (std::is_same_v<T, SI::registrationChanged>) {
          registration_changed(i);
        }
      },
      input.intent.value);
}

void SetupModel::apply(SetupInput& input) {
  std::visit(
      [&](auto& in) {
        using T = std::decay_t<decltype(in)>;
        sign_in::SignInActions actions;
        if constexpr (std::is_same_v<T, SetupInput::Intent>) {
          apply(in);
        } else if constexpr (std::is_same_v<T, SetupInput::Start>) {
          sign_in_.start(actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SetupInput::Read>) {
          apply(static_cast<const SetupInput::Read&>(in));
        } else if constexpr (std::is_same_v<T, SetupInput::Activated>) {
          read_recheck();
        } else if constexpr (std::is_same_v<T, SetupInput::IdentityChecked>) {
          sign_in_.identity_checked(in.generation, in.google, in.apple, in.signed_in, actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SetupInput::ProvidersKnown>) {
          sign_in_.providers_known(in.google, in.apple);
        } else if constexpr (std::is_same_v<T, SetupInput::SignedIn>) {
          sign_in_.signed_in(in.generation, in.failure, in.route, actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SetupInput::CodeSent>) {
          sign_in_.code_sent(in.generation, std::move(in.answer), in.address, actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SetupInput::CodeResent>) {
          sign_in_.code_resent(in.generation, in.failure, actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SetupInput::SignedOut>) {
          const bool before = signing_out();
          sign_in_.signed_out(in.generation, in.failure, actions);
          run_sign_in(std::move(actions));
          if (before && !signing_out() && completion_.shown() && !walking()) practise_on_done();
        } else if constexpr (std::is_same_v<T, SetupInput::DeviceChecked>) {
          sign_in_.device_checked(in.generation, in.answer, actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SetupInput::DeviceApproved>) {
          sign_in_.device_approved(in.generation, in.answer, actions);
          run_sign_in(std::move(actions));
        } else if constexpr (std::is_same_v<T, SetupInput::MicrophoneAnswered>) {
          if (microphone_.answered(in.generation, in.authorization, effects_)) permission_done(Kind::microphone);
        } else if constexpr (std::is_same_v<T, SetupInput::MicrophoneSettingsOpened>) {
          microphone_.settings_opened(in.generation, in.opened);
        } else if constexpr (std::is_same_v<T, SetupInput::TrustRequested>) {
          if (accessibility_.trust_requested(in.generation, effects_)) begin_walk(Stage::done);
        } else if constexpr (std::is_same_v<T, SetupInput::AccessibilitySettingsOpened>) {
          accessibility_.settings_opened(in.generation, in.opened);
        } else if constexpr (std::is_same_v<T, SetupInput::KeyHeld>) {
          shortcut_.key_held(in.generation, in.held);
        } else if constexpr (std::is_same_v<T, SetupInput::ShortcutSettingsOpened>) {
          shortcut_.settings_opened(in.generation, in.opened);
        } else if constexpr (std::is_same_v<T, SetupInput::KeyboardSettingsOpened>) {
          keyboard_.settings_opened(in.generation, in.opened, effects_);
        } else if constexpr (std::is_same_v<T, SetupInput::RecordingFinished>) {
          if (const auto key = shortcut_.recording_finished(in.generation, in.key)) {
            emit(SetupEffect::Read{effect::ReadPurpose::keyCheck, *key, shortcut_.generation(), read_generation_});
          }
        } else if constexpr (std::is_same_v<T, SetupInput::PracticeProgress>) {
          first_dictation_.progress(in.generation, in.progress);
        } else if constexpr (std::is_same_v<T, SetupInput::ContextRead>) {
          privacy_.read_answered(in.generation, in.changed_elsewhere, in.answer);
        } else if constexpr (std::is_same_v<T, SetupInput::ContextWritten>) {
          privacy_.write_answered(in.generation, in.previous, in.answer, effects_);
        } else if constexpr (std::is_same_v<T, SetupInput::ProfessionRead>) {
          if (profession_.read_answered(in.generation, in.answer)) open_first_permission();
        } else if constexpr (std::is_same_v<T, SetupInput::ProfessionWritten>) {
          if (profession_.write_answered(in.generation, in.value, in.answer, effects_)) open_first_permission();
        } else if constexpr (std::is_same_v<T, SetupInput::ProfessionTimedOut>) {
          if (profession_.timed_out(in.generation)) open_first_permission();
        }
      },
      input.value);
}

// ---- The record -----------------------------------------------------------------

g::DonePage SetupModel::done_page() const {
  const bool phone = facts_.phone;
  g::DonePage page{};
  page.hotkey_notice = completion_.notice(signing_out());
  page.heading = phone                        ? copy::setup_phone_done_heading()
                 : context::talk_keys_heard() ? "Velunor is ready"
                                              : "Velunor is set up";
  page.body = completion_.body();
  page.steps = completion_.steps();
  if (!phone) page.badge = "Setup complete";
  page.cards = completion_.cards();
  if (!phone && context::talk_keys_heard()) page.key_caps = context::caps(display_key_);
  if (!phone && !page.hotkey_notice) {
    g::DonePractice practice{};
    practice.title = "Try it right here";
    // The hint names the key as the user sees it on the key cap.
    practice.hint = copy::completion_try_hint_segments(context::name(display_key_));
    practice.listening = "Listening… say anything";
    if (const auto shown = first_dictation_.page()) {
      practice.phase = shown->phase;
      practice.field_label = shown->field_label;
      practice.field_generation = shown->field_generation;
      practice.status = shown->status;
      if (shown->notice) {
        auto notice = *shown->notice;
        using FI = g::SetupFirstDictationIntent;
        const auto at = std::ranges::find_if(shown->controls, [](const g::SetupScreenControl& c) {
          const auto* i = std::get_if<SI::firstDictation>(&c.intent.value);
          return i && (i->intent == FI::openMicrophone || i->intent == FI::tryAgain);
        });
        if (at != shown->controls.end()) notice.action = *at;
        practice.notice = std::move(notice);
      }
    } else {
      practice.phase = g::FirstDictationPhase::ready;
      practice.field_label = "Your first dictation";
      practice.field_generation = first_dictation_.field_generation();
    }
    page.practice = std::move(practice);
  }
  page.sign_in_notice = sign_in_.notice("setup.done.notice");
  page.sign_in_controls = sign_in_.controls();
  page.controls = completion_.controls(signing_out());
  return page;
}

g::SetupPage SetupModel::compute_page() const {
  const auto or_blank = [](const auto& page, auto wrap) -> g::SetupPage {
    if (!page) return {g::SetupPage::blank{}};
    return {wrap(*page)};
  };
  switch (stage_) {
    case Stage::signIn:
      return {g::SetupPage::signIn{sign_in_.page()}};
    case Stage::profession:
      return or_blank(profession_.page(), [](auto p) { return g::SetupPage::profession{std::move(p)}; });
    case Stage::microphone:
      return or_blank(microphone_.page(), [](auto p) { return g::SetupPage::microphone{std::move(p)}; });
    case Stage::accessibility:
      return or_blank(accessibility_.page(), [](auto p) { return g::SetupPage::accessibility{std::move(p)}; });
    case Stage::shortcut:
      return or_blank(shortcut_.page(), [](auto p) { return g::SetupPage::shortcut{std::move(p)}; });
    case Stage::privacy:
      return or_blank(privacy_.page(), [](auto p) { return g::SetupPage::privacy{std::move(p)}; });
    case Stage::keyboard:
      return or_blank(keyboard_.page(), [](auto p) { return g::SetupPage::keyboard{std::move(p)}; });
    case Stage::practice:
    case Stage::none:
      if (facts_.phone && practice_available_ && !practice_done_) {
        return {g::SetupPage::practice{g::KeyboardPracticePage{
            copy::setup_phone_practice_heading(), copy::setup_phone_practice_body(),
            copy::setup_phone_practice_field_label(), copy::setup_phone_practice_full_access()}}};
      }
      return {g::SetupPage::blank{}};
    case Stage::done:
      if (completion_.shown()) return {g::SetupPage::done{done_page()}};
      return {g::SetupPage::blank{}};
    case Stage::shortcutAgain:
      break;
  }
  return {g::SetupPage::blank{}};
}

g::SetupScreenState SetupModel::state() const {
  g::SetupScreenState record{frozen_ ? *frozen_ : compute_page(), std::nullopt};
  if (!facts_.phone) return record;
  const auto progress = [](std::uint32_t step, std::string label) {
    return g::SetupProgress{step, 5, std::move(label)};
  };
  if (const auto* sign_in = std::get_if<g::SetupPage::signIn>(&record.page.value)) {
    const Screen screen = sign_in->page.screen;
    if (screen == Screen::emailEntry || screen == Screen::code || screen == Screen::enrolling) {
      record.progress = progress(1, copy::setup_phone_progress_account());
    } else if (screen == Screen::approval) {
      record.progress = progress(2, copy::setup_phone_progress_this_iphone());
    }
  } else if (std::holds_alternative<g::SetupPage::microphone>(record.page.value)) {
    record.progress = progress(3, copy::setup_phone_progress_microphone());
  } else if (std::holds_alternative<g::SetupPage::keyboard>(record.page.value)) {
    record.progress = progress(4, copy::setup_phone_progress_keyboard());
  } else if (std::holds_alternative<g::SetupPage::practice>(record.page.value)) {
    record.progress = progress(5, copy::setup_phone_progress_practice());
  }
  return record;
}

}  // namespace velunor::features::setup::flow
