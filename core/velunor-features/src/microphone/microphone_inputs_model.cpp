#include "velunor/features/microphone/microphone_inputs_model.hpp"

#include <string>
#include <utility>

#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::features::microphone {

// File-local helpers, named apart: sources are compiled in batches.
namespace model_detail {

using audio::microphone::MicrophoneInput;
using audio::microphone::MicrophoneInputFailure;
using audio::microphone::MicrophoneInputId;
using audio::microphone::MicrophoneInputList;
using audio::microphone::MicrophoneSource;

using velunor::protocol::Cases;

std::optional<MicrophoneInputId> chosen_id(const MicrophonePick& pick) {
  if (const auto* input = std::get_if<MicrophonePick::input>(&pick.value)) return MicrophoneInputId{input->id};
  return std::nullopt;
}

generated::MicrophoneInputControl control(std::string id, std::string title, MicrophoneInputsIntent intent) {
  return {std::move(id),
          std::move(title),
          generated::ControlRole{generated::ControlRole::secondary{}},
          std::move(intent),
          true,
          false};
}

template <class Case>
bool is(const MicrophoneInputFailure& failure) {
  return std::holds_alternative<Case>(failure.value);
}

}  // namespace model_detail

namespace mic = audio::microphone;

void MicrophoneInputsModel::close(std::vector<MicrophoneInputsEffect>& effects) {
  ++meter_generation_;
  pending_.reset();
  effects.push_back({MicrophoneInputsEffect::StopMeter{}});
  effects.push_back({MicrophoneInputsEffect::Gate{false, 0}});
}

std::uint64_t MicrophoneInputsModel::request_list() {
  vanished_.reset();
  return ++list_generation_;
}

std::vector<MicrophoneInputsEffect> MicrophoneInputsModel::reduce(MicrophoneInputsInput input) {
  std::vector<MicrophoneInputsEffect> effects;
  std::visit(model_detail::Cases{
                 [&](MicrophoneInputsInput::Intent& intent) { this->intent(intent.intent, effects); },
                 [&](MicrophoneInputsInput::InputsChanged&) {
                   if (entered()) effects.push_back({MicrophoneInputsEffect::List{request_list()}});
                 },
                 [&](MicrophoneInputsInput::Listed& listed) {
                   // A listing asked before a leave or a newer listing answers nothing.
                   if (!entered() || listed.generation != list_generation_) return;
                   routed(std::move(listed), effects);
                 },
                 [&](MicrophoneInputsInput::MeterStarted& started) {
                   if (!pending_ || started.generation != pending_->generation) return;
                   auto route = std::move(pending_->route);
                   pending_.reset();
                   if (started.result) {
                     phase_ = {MicrophonePhase::Metering{std::move(route)}};
                     effects.push_back({MicrophoneInputsEffect::Gate{true, started.generation}});
                   } else {
                     phase_ = {MicrophonePhase::Failed{std::move(route.input), std::move(started.result.error())}};
                   }
                 },
                 [&](MicrophoneInputsInput::MeterEnded& ended) {
                   const auto* metering = std::get_if<MicrophonePhase::Metering>(&phase_.value);
                   if (ended.generation != meter_generation_ || pending_ || !metering) return;
                   auto metered = metering->route.input;
                   close(effects);
                   if (model_detail::is<mic::MicrophoneInputFailure::InputDisconnected>(ended.failure)) {
                     // Relisted at once, leaving the input out of this one routing
                     // even if the system still lists it.
                     phase_ = {MicrophonePhase::Listing{}};
                     vanished_ = std::move(metered.id);
                     effects.push_back({MicrophoneInputsEffect::List{++list_generation_}});
                   } else {
                     phase_ = {MicrophonePhase::Failed{std::move(metered), std::move(ended.failure)}};
                   }
                 },
             },
             input.value);
  return effects;
}

void MicrophoneInputsModel::intent(const MicrophoneInputsIntent& intent, std::vector<MicrophoneInputsEffect>& effects) {
  const bool settings = host_ == MicrophoneInputsHost::settings;
  std::visit(model_detail::Cases{
                 [&](const MicrophoneInputsIntent::enter&) {
                   if (entered()) return;
                   phase_ = {MicrophonePhase::Listing{}};
                   effects.push_back({MicrophoneInputsEffect::StartObserving{}});
                   effects.push_back({MicrophoneInputsEffect::List{request_list()}});
                 },
                 [&](const MicrophoneInputsIntent::leave&) {
                   if (!entered()) return;
                   close(effects);
                   phase_ = {MicrophonePhase::Idle{}};
                   ++list_generation_;  // a listing in flight is ignored
                   effects.push_back({MicrophoneInputsEffect::StopObserving{}});
                 },
                 [&](const MicrophoneInputsIntent::recheck&) {
                   if (entered()) effects.push_back({MicrophoneInputsEffect::List{request_list()}});
                 },
                 [&](const MicrophoneInputsIntent::tryAgain&) {
                   if (entered()) effects.push_back({MicrophoneInputsEffect::List{request_list()}});
                 },
                 [&](const MicrophoneInputsIntent::fallbackChanged&) {
                   if (settings) effects.push_back({MicrophoneInputsEffect::ChoiceChanged{}});
                   if (entered()) effects.push_back({MicrophoneInputsEffect::List{request_list()}});
                 },
                 [&](const MicrophoneInputsIntent::select& select) {
                   if (!entered()) return;
                   if (const auto* input = std::get_if<MicrophonePick::input>(&select.pick.value)) {
                     // An unusable id names no input: dropped, no notice.
                     if (!mic::MicrophoneInputId::checked(input->id)) return;
                   }
                   chosen_ = select.pick;
                   effects.push_back({MicrophoneInputsEffect::Choose{select.pick}});
                   if (settings) effects.push_back({MicrophoneInputsEffect::ChoiceChanged{}});
                   effects.push_back({MicrophoneInputsEffect::List{request_list()}});
                 },
                 [&](const MicrophoneInputsIntent::openMicrophoneSettings&) {
                   // The setup flow never opens the system settings from here.
                   if (entered() && settings) effects.push_back({MicrophoneInputsEffect::OpenSettings{}});
                 },
             },
             intent.value);
}

void MicrophoneInputsModel::routed(MicrophoneInputsInput::Listed listed, std::vector<MicrophoneInputsEffect>& effects) {
  mic::MicrophoneInputList routing = listed.list;
  if (vanished_) {
    std::vector<mic::MicrophoneInput> kept;
    for (const auto& input : listed.list.inputs()) {
      if (input.id != *vanished_) kept.push_back(input);
    }
    routing = mic::MicrophoneInputList::create(std::move(kept), listed.list.system_default());
    vanished_.reset();
  }
  list_ = std::move(listed.list);
  chosen_ = std::move(listed.chosen);
  auto route = audio::microphone::MicrophoneRoute::resolve(model_detail::chosen_id(chosen_), routing, listed.fallback);
  if (!route) {
    close(effects);
    phase_ = {MicrophonePhase::Unavailable{std::move(route.error())}};
    return;
  }
  auto* metering = std::get_if<MicrophonePhase::Metering>(&phase_.value);
  if (metering && !pending_ && metering->route.input.id == route->input.id) {
    // The same input: its name or kind may have changed, the meter goes on.
    metering->route = std::move(*route);
    return;
  }
  if (pending_ && pending_->route.input.id == route->input.id) {
    pending_->route = std::move(*route);
    return;
  }
  close(effects);
  pending_ = Pending{std::move(*route), meter_generation_};
  effects.push_back({MicrophoneInputsEffect::StartMeter{pending_->route.input.id, meter_generation_}});
}

MicrophoneInputsState MicrophoneInputsModel::state() const {
  MicrophoneInputsState state;
  state.use_label = "Use";
  state.level_label = "Level";
  state.level_hint = "Say something \u2014 the bars should reach halfway.";

  std::string default_title = "System default";
  if (const auto& id = list_.system_default()) {
    if (const auto* input = list_.input(*id)) {
      default_title = protocol::copy::microphone_input_system_default_named(input->name);
    }
  }
  state.options.push_back({MicrophonePick{MicrophonePick::systemDefault{}}, std::move(default_title), false});
  for (const auto& input : list_.inputs()) {
    state.options.push_back({MicrophonePick{MicrophonePick::input{input.id.value}}, input.name, false});
  }
  if (const auto id = model_detail::chosen_id(chosen_); id && !list_.input(*id)) {
    state.options.push_back({chosen_, "Chosen microphone (not connected)", true});
  }
  state.selection = chosen_;
  state.metering = std::holds_alternative<MicrophonePhase::Metering>(phase_.value);

  const mic::MicrophoneInputFailure* failure = nullptr;
  const mic::MicrophoneInput* failed = nullptr;
  if (const auto* metering = std::get_if<MicrophonePhase::Metering>(&phase_.value)) {
    if (metering->route.source == mic::MicrophoneSource::Fallback) {
      state.notice = generated::MicrophoneInputNotice{
          protocol::copy::microphone_input_using_fallback(metering->route.input.name), std::nullopt};
    }
  } else if (const auto* unavailable = std::get_if<MicrophonePhase::Unavailable>(&phase_.value)) {
    failure = &unavailable->failure;
  } else if (const auto* failing = std::get_if<MicrophonePhase::Failed>(&phase_.value)) {
    failure = &failing->failure;
    failed = &failing->input;
  }
  if (!failure) return state;
  if (model_detail::is<mic::MicrophoneInputFailure::NotAuthorized>(*failure) &&
      host_ == MicrophoneInputsHost::settings) {
    state.notice = {protocol::copy::microphone_blocked(),
                    model_detail::control("microphone.input.notice.openSettings", "Open Settings",
                                          {MicrophoneInputsIntent::openMicrophoneSettings{}})};
  } else if (model_detail::is<mic::MicrophoneInputFailure::ChosenInputMissing>(*failure)) {
    state.notice = {"Your chosen microphone isn't connected.",
                    model_detail::control("microphone.input.notice.useDefault", "Use the system default",
                                          {MicrophoneInputsIntent::select{{MicrophonePick::systemDefault{}}}})};
  } else if (!failed) {
    state.notice = {"No microphone is connected.", std::nullopt};
  } else {
    state.notice = {
        protocol::copy::microphone_input_cannot_hear(failed->name),
        model_detail::control("microphone.input.notice.tryAgain", "Try again", {MicrophoneInputsIntent::tryAgain{}})};
  }
  return state;
}

}  // namespace velunor::features::microphone
