#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content_samples.hpp"
#include "velunor/features/setup/flow.hpp"

// The setup model reached through its inputs: a driver that answers the
// effects it asks for, readings to answer walks with, and the server's
// refusals as values.
namespace velunor::features::setup::fixture {

namespace g = generated;
namespace samples = client::testing::bootstrap_samples;
using audio::microphone::MicrophoneAuthorization;
using client::error::ClientError;
using client::error::IdentityFailure;
using effect::SetupEffect;
using effect::SetupEffects;
using flow::SetupFacts;
using flow::SetupInput;
using flow::SetupModel;
using flow::SetupReadings;
using K = context::HoldKey;
using SI = g::SetupScreenIntent;

inline ClientError api(std::string_view json) { return testing::content_samples::api(json); }
inline const ClientError kRevisionMismatch = api(R"({"_tag":"Conflict","reason":"revisionMismatch"})");
inline ClientError device_limit(int max) {
  return api(R"({"_tag":"LimitExceeded","resource":"devices","max":)" + std::to_string(max) + "}");
}
inline ClientError identity(IdentityFailure failure) { return ClientError::identity(failure); }

// Readings of a device where nothing is stored and nothing is allowed yet.
inline SetupReadings fresh() { return SetupReadings{}; }

// Readings of a device where every permission is granted, a key is stored
// and the privacy page was seen.
inline SetupReadings ready(bool completed = false) {
  SetupReadings r;
  r.local.hold_key = K::rightCommand;
  r.local.hold_keys = {K::rightCommand};
  r.local.privacy_seen = true;
  r.local.setup_completed = completed;
  r.accessibility = ports::AccessibilityTrust::trusted;
  r.microphone = MicrophoneAuthorization::Authorized;
  return r;
}

// A bootstrap whose devices are `devices` (JSON objects), read through the
// first sample device.
inline client::snapshots::BootstrapSnapshot bootstrap(const std::vector<std::string>& devices) {
  std::string list = "[";
  for (std::size_t i = 0; i < devices.size(); ++i) list += (i ? "," : "") + devices[i];
  list += "]";
  auto answer = testing::content_samples::decoded<protocol::generated::PlatformBootstrapResponse>(
      samples::body(list, R"(,"policyContract":"api-policy-2")"));
  auto snapshot = client::snapshots::BootstrapSnapshot::from_platform(std::move(answer));
  EXPECT_TRUE(snapshot);
  const auto self = testing::content_samples::decoded<protocol::generated::DeviceId>(
      "\"" + std::string(samples::kFirstDevice) + "\"");
  return snapshot->with_verified_reading_device(self);
}

template <class Case>
std::vector<Case> all_of(const SetupEffects& effects) {
  std::vector<Case> found;
  for (const auto& e : effects) {
    if (const auto* c = std::get_if<Case>(&e.value)) found.push_back(*c);
  }
  return found;
}

template <class Case>
std::optional<Case> last_of(const SetupEffects& effects) {
  auto found = all_of<Case>(effects);
  if (found.empty()) return std::nullopt;
  return found.back();
}

template <class Case>
bool has(const SetupEffects& effects) {
  return !all_of<Case>(effects).empty();
}

inline bool has_signal(const SetupEffects& effects, g::SetupSignal signal) {
  for (const auto& s : all_of<SetupEffect::Signal>(effects)) {
    if (s.signal == signal) return true;
  }
  return false;
}

inline bool writes(const SetupEffects& effects, const g::SetupLocalChange& change) {
  for (const auto& w : all_of<SetupEffect::WriteLocal>(effects)) {
    if (w.change == change) return true;
  }
  return false;
}

// Where in `effects` the first effect of this case is; -1 when absent.
template <class Case>
int position(const SetupEffects& effects) {
  for (std::size_t i = 0; i < effects.size(); ++i) {
    if (std::holds_alternative<Case>(effects[i].value)) return static_cast<int>(i);
  }
  return -1;
}

// A model with its inputs' generations taken from the effects it emitted.
class Driver {
 public:
  explicit Driver(SetupFacts facts = mac_facts()) : model_(facts) {}

  static SetupFacts mac_facts() {
    SetupFacts f;
    f.has_device_gate = true;
    f.has_profession_port = true;
    f.has_practice_port = true;
    f.privacy_link = true;
    f.account_link = true;
    f.terms_link = true;
    return f;
  }
  static SetupFacts phone_facts() {
    SetupFacts f = mac_facts();
    f.phone = true;
    return f;
  }

  SetupEffects send(SetupInput input) {
    last_ = model_.reduce(std::move(input));
    for (const auto& e : last_) {
      if (const auto* read = std::get_if<SetupEffect::Read>(&e.value)) read_ = *read;
      if (const auto* c = std::get_if<SetupEffect::CheckDevice>(&e.value)) sign_in_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::CheckIdentity>(&e.value)) sign_in_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::BrowserSignIn>(&e.value)) sign_in_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::StartEmailCode>(&e.value)) sign_in_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::VerifyEmailCode>(&e.value)) sign_in_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::SignOut>(&e.value)) sign_in_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::ApproveDevice>(&e.value)) sign_in_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::StartPractice>(&e.value)) practice_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::ReadProfession>(&e.value)) profession_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::WriteProfession>(&e.value)) profession_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::ReadContext>(&e.value)) privacy_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::WriteContext>(&e.value)) privacy_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::RequestMicrophone>(&e.value)) microphone_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::OpenRecording>(&e.value)) recording_generation_ = c->generation;
      if (const auto* c = std::get_if<SetupEffect::OpenKeyboardSettings>(&e.value))
        keyboard_generation_ = c->generation;
    }
    return last_;
  }
  SetupEffects intent(SI intent) { return send({SetupInput::Intent{std::move(intent)}}); }
  template <class StepIntent>
  SetupEffects step(StepIntent intent) {
    return this->intent(state::screen_intent(std::move(intent)));
  }

  // Answers the last Read asked for with these readings.
  SetupEffects read(SetupReadings readings) {
    EXPECT_TRUE(read_) << "no read was asked for";
    const auto r = read_.value_or(SetupEffect::Read{});
    return send({SetupInput::Read{r.purpose, r.key, r.argument, std::move(readings), r.generation}});
  }

  // Start, a user already signed in and enrolled, up to the walk's read.
  SetupEffects signed_in() {
    send({SetupInput::Start{}});
    send({SetupInput::IdentityChecked{sign_in_generation_, true, true, true}});
    return send({SetupInput::DeviceChecked{sign_in_generation_, sign_in::DeviceAddition{}}});
  }
  // Signed in with the profession read answering a stored one.
  SetupEffects past_profession(SetupReadings readings) {
    signed_in();
    read(readings);
    profession_read({settings::readings::ProfessionReading{3, protocol::generated::Profession::vet, true}});
    return read(std::move(readings));
  }
  SetupEffects profession_read(profession::ProfessionAnswer answer) {
    return send({SetupInput::ProfessionRead{profession_generation_, std::move(answer)}});
  }
  // Signed in on a device that completed setup: on the done page with the
  // window key.
  SetupEffects on_done(SetupReadings readings = ready(true)) {
    intent({SI::windowBecameKey{}});
    signed_in();
    return read(std::move(readings));
  }

  g::SetupScreenState state() const { return model_.state(); }
  template <class PageCase>
  auto page() const {
    const auto s = model_.state();
    const auto* p = std::get_if<PageCase>(&s.page.value);
    EXPECT_TRUE(p) << "page case " << s.page.value.index();
    return p ? p->page : decltype(p->page){};
  }
  std::size_t page_index() const { return model_.state().page.value.index(); }

  std::uint64_t sign_in_generation() const { return sign_in_generation_; }
  std::uint64_t practice_generation() const { return practice_generation_; }
  std::uint64_t profession_generation() const { return profession_generation_; }
  std::uint64_t privacy_generation() const { return privacy_generation_; }
  std::uint64_t microphone_generation() const { return microphone_generation_; }
  std::uint64_t recording_generation() const { return recording_generation_; }
  std::uint64_t keyboard_generation() const { return keyboard_generation_; }
  const std::optional<SetupEffect::Read>& last_read() const { return read_; }

 private:
  SetupModel model_;
  SetupEffects last_;
  std::optional<SetupEffect::Read> read_;
  std::uint64_t sign_in_generation_ = 0;
  std::uint64_t practice_generation_ = 0;
  std::uint64_t profession_generation_ = 0;
  std::uint64_t privacy_generation_ = 0;
  std::uint64_t microphone_generation_ = 0;
  std::uint64_t recording_generation_ = 0;
  std::uint64_t keyboard_generation_ = 0;
};

// Page case indices, in the record's order.
inline constexpr std::size_t kBlank = 0, kSignIn = 1, kProfession = 2, kMicrophone = 3, kAccessibility = 4,
                             kShortcut = 5, kPrivacy = 6, kDone = 7, kKeyboard = 8, kPractice = 9;

inline std::vector<std::string> ids(const std::vector<g::SetupScreenControl>& controls) {
  std::vector<std::string> out;
  for (const auto& c : controls) out.push_back(c.id);
  return out;
}

inline std::vector<std::string> titles(const std::vector<g::SetupScreenControl>& controls) {
  std::vector<std::string> out;
  for (const auto& c : controls) out.push_back(c.title);
  return out;
}

}  // namespace velunor::features::setup::fixture
