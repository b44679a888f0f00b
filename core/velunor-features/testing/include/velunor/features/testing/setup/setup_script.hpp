#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "velunor/client/error/client_error.hpp"
#include "velunor/features/setup/flow.hpp"
#include "velunor/features/testing/setup/setup_fixture.hpp"

// A setup model run against an emulation of everything its effects reach:
// the identity provider, the device gate, the local store, the microphone
// and settings ports and the server preferences. Every effect is answered
// from the script's own state, at once, so the flow walks from page to page
// as it would in the live window.
namespace velunor::features::setup::catalogue {

using HeldKind = std::function<bool(const effect::SetupEffect&)>;

// The server's refusal carrying this error body, given as JSON that decodes.
client::error::ClientError refusal(std::string_view body);

// The effect kinds a case may hold unanswered, to show a page waiting.
namespace held {
bool sign_in(const effect::SetupEffect& effect);
bool devices(const effect::SetupEffect& effect);
bool addition(const effect::SetupEffect& effect);
bool microphone(const effect::SetupEffect& effect);
bool privacy(const effect::SetupEffect& effect);
bool profession(const effect::SetupEffect& effect);
}  // namespace held

struct LaunchFacts {
  bool signed_in = false;
  bool enrolled = false;
  bool trusted = false;
  audio::microphone::MicrophoneAuthorization microphone = audio::microphone::MicrophoneAuthorization::Authorized;
};

class Script {
 public:
  // A fresh desktop or phone script.
  static Script desktop(const SetupFixture& fixture);
  static Script phone(const SetupFixture& fixture);

  // The model rebuilt from the same plan with the profession step's port.
  void with_profession();
  // The model rebuilt from the same plan as for a core that has no server
  // origin, so no server preferences to read or save.
  void without_origin();
  // Feeds one input and answers its effects, recursively.
  void take(flow::SetupInput input);
  void intent(generated::SetupScreenIntent intent) { take({flow::SetupInput::Intent{std::move(intent)}}); }
  generated::SetupScreenState state() const { return model_.state(); }

  // What a case adjusts before and between its inputs.
  generated::SetupLocalValues local;
  shortcut::KeyConflicts conflicts;
  LaunchFacts launch;
  std::optional<client::error::IdentityFailure> sign_in_failure;
  std::optional<client::error::IdentityFailure> code_request_failure;
  std::optional<client::error::IdentityFailure> code_failure;
  std::optional<client::error::ClientError> sign_out_failure;
  std::deque<DeviceCheckAnswer> approval_answers;
  std::deque<DeviceApprovalAnswer> addition_answers;
  std::deque<bool> open_answers;
  std::optional<client::error::ClientError> privacy_failure;
  std::optional<client::error::ClientError> profession_failure;
  std::int64_t revision = 0;
  std::optional<protocol::generated::Profession> profession;
  bool context_enabled = false;
  HeldKind held;

  // Values remembered from effects, for inputs that must carry them.
  std::uint64_t practice_generation = 0;
  std::uint64_t key_generation = 0;
  std::uint64_t code_requests = 0;

 private:
  Script(flow::SetupFacts facts, generated::ThisDevice device, std::u16string device_id, std::int64_t revision);
  void answer(const effect::SetupEffect& effect);
  flow::SetupReadings readings() const;
  bool next_open();

  flow::SetupFacts facts_;
  flow::SetupModel model_;
  generated::ThisDevice device_;
  std::u16string device_id_;
};

}  // namespace velunor::features::setup::catalogue
