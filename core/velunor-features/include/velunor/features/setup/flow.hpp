#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velunor/audio/microphone/permission.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/ports/permission_status.hpp"
#include "velunor/features/setup/accessibility.hpp"
#include "velunor/features/setup/completion.hpp"
#include "velunor/features/setup/effect.hpp"
#include "velunor/features/setup/email.hpp"
#include "velunor/features/setup/first_dictation.hpp"
#include "velunor/features/setup/microphone.hpp"
#include "velunor/features/setup/phone_keyboard.hpp"
#include "velunor/features/setup/privacy.hpp"
#include "velunor/features/setup/profession.hpp"
#include "velunor/features/setup/shortcut.hpp"
#include "velunor/features/setup/sign_in.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/session/practice/practice_progress.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::setup::flow {

using state::SetupStepKind;

// The steps of one platform's setup, in order.
struct SetupPlan {
  std::vector<SetupStepKind> steps;

  static SetupPlan mac();
  static SetupPlan iphone();

  bool has(SetupStepKind kind) const;
  // A hold key must be stored before setup counts as completed.
  bool needs_key() const { return has(SetupStepKind::shortcut); }
  // Setup counts as completed once it was finished and, on a plan that asks
  // for a hold key, a key is stored.
  bool completed(bool setup_completed, bool has_hold_key) const {
    return setup_completed && (has_hold_key || !needs_key());
  }
  // The steps that ask the system for something, in plan order.
  std::vector<SetupStepKind> permissions() const;
  // The steps after them, in plan order.
  std::vector<SetupStepKind> rest() const;
};

// What the setup knows about its surroundings when it is built.
struct SetupFacts {
  bool phone = false;
  bool privacy_link = false;
  bool account_link = false;
  bool terms_link = false;
  bool has_device_gate = false;
  bool has_profession_port = false;
  bool has_context_port = false;
  bool has_reliability_switch = false;
  bool has_practice_port = false;
  bool rows_available = false;
};

// Fresh readings of what is stored and what the system allows; every move
// between steps is decided on them.
struct SetupReadings {
  generated::SetupLocalValues local;
  shortcut::KeyConflicts conflicts;
  ports::AccessibilityTrust accessibility = ports::AccessibilityTrust::untrusted;
  audio::microphone::MicrophoneAuthorization microphone = audio::microphone::MicrophoneAuthorization::NotDetermined;
};

// One thing that happens to the setup: the user's intent, or the answer to
// an earlier effect with the generation it was asked with.
struct SetupInput {
  struct Intent {
    generated::SetupScreenIntent intent;
  };
  struct Start {};
  struct Read {
    effect::ReadPurpose purpose = effect::ReadPurpose::walk;
    std::optional<context::HoldKey> key;
    std::uint64_t argument = 0;
    SetupReadings readings;
    std::uint64_t generation = 0;
  };
  struct Activated {};
  struct IdentityChecked {
    std::uint64_t generation = 0;
    bool google = false;
    bool apple = false;
    bool signed_in = false;
  };
  struct ProvidersKnown {
    bool google = false;
    bool apple = false;
  };
  // `route` is none for an e-mail code.
  struct SignedIn {
    std::uint64_t generation = 0;
    std::optional<client::error::IdentityFailure> failure;
    std::optional<generated::BrowserRoute> route;
  };
  // `address` is the address the code went to, as shown.
  struct CodeSent {
    std::uint64_t generation = 0;
    std::expected<email::EmailAttempt, client::error::IdentityFailure> answer;
    std::string address;
  };
  struct CodeResent {
    std::uint64_t generation = 0;
    std::optional<client::error::IdentityFailure> failure;
  };
  struct SignedOut {
    std::uint64_t generation = 0;
    std::optional<client::error::ClientError> failure;
  };
  struct DeviceChecked {
    std::uint64_t generation = 0;
    sign_in::DeviceCheckAnswer answer;
  };
  struct DeviceApproved {
    std::uint64_t generation = 0;
    sign_in::DeviceApprovalAnswer answer;
  };
  struct MicrophoneAnswered {
    std::uint64_t generation = 0;
    audio::microphone::MicrophoneAuthorization authorization =
        audio::microphone::MicrophoneAuthorization::NotDetermined;
  };
  struct MicrophoneSettingsOpened {
    std::uint64_t generation = 0;
    bool opened = false;
  };
  struct TrustRequested {
    std::uint64_t generation = 0;
  };
  struct AccessibilitySettingsOpened {
    std::uint64_t generation = 0;
    bool opened = false;
  };
  struct KeyHeld {
    std::uint64_t generation = 0;
    bool held = false;
  };
  struct ShortcutSettingsOpened {
    std::uint64_t generation = 0;
    bool opened = false;
  };
  struct KeyboardSettingsOpened {
    std::uint64_t generation = 0;
    bool opened = false;
  };
  struct RecordingFinished {
    std::uint64_t generation = 0;
    std::optional<context::HoldKey> key;
  };
  struct PracticeProgress {
    std::uint64_t generation = 0;
    session::practice::PracticeProgress progress;
  };
  struct ContextRead {
    std::uint64_t generation = 0;
    bool changed_elsewhere = false;
    privacy::ContextAnswer answer;
  };
  struct ContextWritten {
    std::uint64_t generation = 0;
    std::optional<settings::readings::ContextReading> previous;
    privacy::ContextAnswer answer;
  };
  struct ProfessionRead {
    std::uint64_t generation = 0;
    profession::ProfessionAnswer answer;
  };
  struct ProfessionWritten {
    std::uint64_t generation = 0;
    protocol::generated::Profession value = protocol::generated::Profession::other;
    profession::ProfessionAnswer answer;
  };
  struct ProfessionTimedOut {
    std::uint64_t generation = 0;
  };

  velunor::protocol::OneOf<Intent, Start, Read, Activated, IdentityChecked, ProvidersKnown, SignedIn, CodeSent,
                           CodeResent, SignedOut, DeviceChecked, DeviceApproved, MicrophoneAnswered,
                           MicrophoneSettingsOpened, TrustRequested, AccessibilitySettingsOpened, KeyHeld,
                           ShortcutSettingsOpened, KeyboardSettingsOpened, RecordingFinished, PracticeProgress,
                           ContextRead, ContextWritten, ProfessionRead, ProfessionWritten, ProfessionTimedOut>
      value;
};

// The first-run setup: one input in, the effects to run out. It owns every
// step and decides which one is on screen, always on fresh readings: a move
// between steps is a walk that asks for readings and runs when they come.
class SetupModel {
 public:
  explicit SetupModel(SetupFacts facts);

  effect::SetupEffects reduce(SetupInput input);
  generated::SetupScreenState state() const;

 private:
  // A step kind, or one of the flow's own places.
  enum class Stage : std::uint8_t {
    profession,
    microphone,
    accessibility,
    shortcut,
    privacy,
    keyboard,
    practice,
    signIn,
    none,
    done,
    shortcutAgain,
  };

  void apply(SetupInput::Intent& input);
  void apply(const SetupInput::Read& input);
  void apply(SetupInput& input);
  // A first dictation's verdict carried out: the step stays, is practised
  // or skipped, or sends the person to the key, the permission or a retry.
  void first_dictation_intent(const generated::SetupScreenIntent::firstDictation& choice);
  // A choice on the done page carried out.
  void done_intent(const generated::SetupScreenIntent::done& choice);
  // The phone keyboard step's verdict carried out.
  void keyboard_intent(const generated::SetupScreenIntent::keyboard& choice);
  // The window opened again after it was closed mid-setup: setup starts over
  // at sign-in.
  void window_opened();
  // The window closed: a setup under way pauses, its walk dropped.
  void window_closed();
  // The hold key's registration changed: the key chosen and shown, and the
  // problem the done page and the first dictation show.
  void registration_changed(const generated::SetupScreenIntent::registrationChanged& changed);

  generated::SetupPage compute_page() const;
  generated::DonePage done_page() const;
  bool walking() const noexcept { return walk_target_ != Stage::none; }
  bool signing_out() const noexcept { return sign_in_.signing_out(); }

  void emit(effect::SetupEffect effect) { effects_.push_back(std::move(effect)); }
  void run(effect::SetupEffects steps);
  void run_sign_in(sign_in::SignInActions actions);
  void show(Stage stage);
  void begin_walk(Stage target);
  void permission_done(SetupStepKind kind);
  void open_first_permission();
  void open_accessibility();
  void read_recheck();
  void walk(Stage target, SetupReadings readings);
  bool enter(SetupStepKind kind, const SetupReadings& readings);
  bool enter_first(const std::vector<SetupStepKind>& candidates, const SetupReadings& readings);
  void resume(SetupReadings readings);
  void finish(const SetupReadings& readings);
  void practise_on_done();
  void leave_done();
  void leave_all();
  void lose_account();
  void deletion_pending();
  void rechecked(const SetupReadings& readings);
  bool completed(const SetupReadings& readings) const;

  SetupFacts facts_;
  SetupPlan plan_;
  sign_in::SignIn sign_in_;
  profession::ProfessionStep profession_;
  microphone::MicrophoneStep microphone_;
  accessibility::AccessibilityStep accessibility_;
  shortcut::ShortcutStep shortcut_;
  privacy::PrivacyStep privacy_;
  phone_keyboard::KeyboardStep keyboard_;
  completion::CompletionStep completion_;
  first_dictation::FirstDictationStep first_dictation_;

  Stage stage_ = Stage::signIn;
  Stage walk_target_ = Stage::none;
  std::uint64_t read_generation_ = 0;
  effect::SetupEffects effects_;
  std::optional<generated::SetupPage> frozen_;
  context::HoldKey display_key_ = context::HoldKey::fn;
  std::optional<context::HoldKey> chosen_key_;
  ports::AccessibilityTrust kept_trust_ = ports::AccessibilityTrust::untrusted;
  bool other_devices_ = false;
  bool fill_in_ = false;
  bool newly_completed_ = false;
  bool window_key_ = false;
  bool closed_mid_setup_ = false;
  bool practice_available_ = false;
  bool practice_done_ = false;
};

}  // namespace velunor::features::setup::flow
