#include "velunor/features/settings/recording/key_recording_host.hpp"

#include <utility>

#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::settings::recording {

Sheet::Sheet(KeyRecordingModel model, Ports ports, std::shared_ptr<RecordingValidity> validity,
             screen::PortQueue opener_queue, screen::PortQueue own_queue)
    : model_(std::move(model)),
      ports_(std::move(ports)),
      validity_(std::move(validity)),
      opener_queue_(std::move(opener_queue)),
      own_queue_(std::move(own_queue)) {}

void Sheet::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>& inbox) {
  // Once the sheet is inactive only its end can still come: by dismissal or
  // by the user cancelling.
  const bool ends = std::holds_alternative<Input::Dismissed>(input.value) ||
                    (std::holds_alternative<Input::Intent>(input.value) &&
                     std::get<Input::Intent>(input.value).intent == generated::KeyRecordingIntent::cancel);
  if (!ends && !validity_->is_active()) return;

  std::vector<RecordingAnswer> answers;
  if (std::holds_alternative<Input::Opened>(input.value)) {
    if (!model_.finished()) answers.push_back({RecordingAnswer::Kind::listenAgain, std::nullopt});
  } else if (auto* key = std::get_if<Input::Key>(&input.value)) {
    SampledKey sample{std::move(key->event), ports_.clock->now()};
    const bool escape = std::holds_alternative<generated::RecordedKey::escape>(sample.event.key.value) &&
                        sample.event.phase == generated::KeyPhase::down;
    if (escape) {
      answers = model_.cancel();
    } else if (!model_.finished()) {
      queue_.push_back(std::move(sample));
      drain(inbox, answers);
    }
  } else if (auto* reading = std::get_if<Input::ConflictReading>(&input.value)) {
    if (!in_flight_ || reading->generation != generation_) return;
    const SampledKey sample = std::move(*in_flight_);
    in_flight_.reset();
    if (!model_.finished()) answers = model_.apply(sample, reading->conflict);
    drain(inbox, answers);
  } else if (auto* intent = std::get_if<Input::Intent>(&input.value)) {
    answers = model_.intent(intent->intent);
  } else {
    answers = model_.cancel();
  }
  run(answers, inbox);
}

void Sheet::drain(const screen::Inbox<Input>& inbox, std::vector<RecordingAnswer>& answers) {
  while (!in_flight_ && !model_.finished() && !queue_.empty()) {
    SampledKey sample = std::move(queue_.front());
    queue_.pop_front();
    const auto key = model_.needs_reading(sample);
    if (!key) {
      for (auto& answer : model_.apply(sample, std::nullopt)) answers.push_back(answer);
      continue;
    }
    if (model_.is_other(*key)) {
      model_.refuse_duplicate(*key);
      continue;
    }
    generation_ += 1;
    in_flight_ = std::move(sample);
    own_queue_->run([keyboard = ports_.keyboard, key = *key, inbox, generation = generation_] {
      inbox.send({Input::ConflictReading{generation, keyboard->conflict(key)}});
    });
  }
}

void Sheet::run(const std::vector<RecordingAnswer>& answers, const screen::Inbox<Input>& inbox) {
  for (const auto& answer : answers) {
    queue_.clear();
    in_flight_.reset();
    if (answer.kind == RecordingAnswer::Kind::listenAgain) {
      auto sink = std::make_shared<const SheetSink>(inbox, validity_);
      opener_queue_.run([keys = ports_.keys, sink = std::move(sink)]() mutable { keys->listen(std::move(sink)); });
      continue;
    }
    validity_->deactivate();
    own_queue_.reset();
    opener_queue_.run([keys = ports_.keys, key = answer.key] { keys->finished(key); });
  }
}

void SheetSink::key(generated::KeyEvent event) const {
  if (validity_->is_active()) inbox_.send({RecordingInput::Key{std::move(event)}});
}

KeyRecordingHost KeyRecordingHost::spawn_on_queue(const async::RuntimeHandle& runtime,
                                                  context::ContextSubscription subscription,
                                                  screen::PortQueue opener_queue, std::vector<context::HoldKey> others,
                                                  Sheet::Ports ports,
                                                  std::optional<RecordingValidity::OpenerGeneration> opener) {
  auto validity = std::make_shared<RecordingValidity>(std::move(opener));
  Sheet sheet(KeyRecordingModel(std::move(others)), std::move(ports), validity, std::move(opener_queue),
              screen::PortQueue::spawn(runtime));
  KeyRecordingHost host(screen::ScreenHost<Sheet>::spawn(runtime, std::move(sheet), std::move(subscription)),
                        std::move(validity));
  host.host_.send({RecordingInput::Opened{}});
  return host;
}

void KeyRecordingHost::send(generated::KeyRecordingIntent intent) const {
  if (intent == generated::KeyRecordingIntent::cancel) validity_->deactivate();
  host_.send({RecordingInput::Intent{intent}});
}

void KeyRecordingHost::dismiss() const {
  validity_->deactivate();
  host_.send({RecordingInput::Dismissed{}});
}

}  // namespace velunor::features::settings::recording
