#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/settings/readings/field_reading.hpp"
#include "velunor/features/setup/email.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::setup::effect {

// How a device check came to run: after a sign-in on the page, because the
// identity provider said at start-up that the user is signed in, or as a
// quiet re-check while the page already shows the user signed in.
enum class CheckMode : std::uint8_t { interactive, startUp, silent };

// What a Read is for: a walk to sign-in, any other walk, a recheck of the
// step on screen, or a check of one recorded key.
enum class ReadPurpose : std::uint8_t { walkToSignIn, walk, recheck, keyCheck };

// The work the setup model asks its host for, in the order asked. Every
// answer comes back as an input carrying the generation given here.
struct SetupEffect {
  struct Read {
    ReadPurpose purpose = ReadPurpose::walk;
    std::optional<context::HoldKey> key;
    std::uint64_t argument = 0;
    std::uint64_t generation = 0;
    friend bool operator==(const Read&, const Read&) = default;
  };
  struct CheckIdentity {
    std::uint64_t generation = 0;
    friend bool operator==(const CheckIdentity&, const CheckIdentity&) = default;
  };
  struct BrowserSignIn {
    std::uint64_t generation = 0;
    generated::BrowserRoute route;
    friend bool operator==(const BrowserSignIn&, const BrowserSignIn&) = default;
  };
  struct StartEmailCode {
    std::uint64_t generation = 0;
    std::string address;
    std::string displayed;
    bool new_code = false;
    friend bool operator==(const StartEmailCode&, const StartEmailCode&) = default;
  };
  struct VerifyEmailCode {
    std::uint64_t generation = 0;
    email::EmailAttempt attempt;
    std::string code;
    friend bool operator==(const VerifyEmailCode&, const VerifyEmailCode&) = default;
  };
  struct ResendEmailCode {
    std::uint64_t generation = 0;
    email::EmailAttempt attempt;
    friend bool operator==(const ResendEmailCode&, const ResendEmailCode&) = default;
  };
  struct SignOut {
    std::uint64_t generation = 0;
    friend bool operator==(const SignOut&, const SignOut&) = default;
  };
  struct CheckDevice {
    std::uint64_t generation = 0;
    CheckMode mode = CheckMode::interactive;
    bool fresh = false;
    friend bool operator==(const CheckDevice&, const CheckDevice&) = default;
  };
  struct ApproveDevice {
    std::uint64_t generation = 0;
    std::optional<generated::ThisDevice> device;
    bool fresh = false;
    friend bool operator==(const ApproveDevice&, const ApproveDevice&) = default;
  };
  struct OpenPrivacyNotice {
    friend bool operator==(const OpenPrivacyNotice&, const OpenPrivacyNotice&) = default;
  };
  struct OpenTerms {
    friend bool operator==(const OpenTerms&, const OpenTerms&) = default;
  };
  struct OpenManageAccount {
    friend bool operator==(const OpenManageAccount&, const OpenManageAccount&) = default;
  };
  struct AdoptAccount {
    client::snapshots::BootstrapSnapshot bootstrap;
    friend bool operator==(const AdoptAccount&, const AdoptAccount&) = default;
  };
  struct WriteLocal {
    generated::SetupLocalChange change;
    friend bool operator==(const WriteLocal&, const WriteLocal&) = default;
  };
  struct HotkeySession {
    bool active = false;
    friend bool operator==(const HotkeySession&, const HotkeySession&) = default;
  };
  struct PauseHotkey {
    bool paused = false;
    friend bool operator==(const PauseHotkey&, const PauseHotkey&) = default;
  };
  struct RefreshHotkey {
    friend bool operator==(const RefreshHotkey&, const RefreshHotkey&) = default;
  };
  struct RetryHotkey {
    friend bool operator==(const RetryHotkey&, const RetryHotkey&) = default;
  };
  struct RequestMicrophone {
    std::uint64_t generation = 0;
    friend bool operator==(const RequestMicrophone&, const RequestMicrophone&) = default;
  };
  struct OpenMicrophoneSettings {
    std::uint64_t generation = 0;
    friend bool operator==(const OpenMicrophoneSettings&, const OpenMicrophoneSettings&) = default;
  };
  struct SendRowsIntent {
    generated::MicrophoneInputsIntent intent;
    friend bool operator==(const SendRowsIntent&, const SendRowsIntent&) = default;
  };
  struct RequestTrust {
    std::uint64_t generation = 0;
    bool prompt = false;
    friend bool operator==(const RequestTrust&, const RequestTrust&) = default;
  };
  struct ObserveActivations {
    bool on = false;
    friend bool operator==(const ObserveActivations&, const ObserveActivations&) = default;
  };
  struct StartKeys {
    std::uint64_t generation = 0;
    friend bool operator==(const StartKeys&, const StartKeys&) = default;
  };
  struct SelectKey {
    context::HoldKey key = context::HoldKey::fn;
    friend bool operator==(const SelectKey&, const SelectKey&) = default;
  };
  struct StopKeys {
    friend bool operator==(const StopKeys&, const StopKeys&) = default;
  };
  struct OpenShortcutSettings {
    std::uint64_t generation = 0;
    friend bool operator==(const OpenShortcutSettings&, const OpenShortcutSettings&) = default;
  };
  struct OpenKeyboardSettings {
    std::uint64_t generation = 0;
    friend bool operator==(const OpenKeyboardSettings&, const OpenKeyboardSettings&) = default;
  };
  struct OpenRecording {
    std::uint64_t generation = 0;
    friend bool operator==(const OpenRecording&, const OpenRecording&) = default;
  };
  struct CloseRecording {
    friend bool operator==(const CloseRecording&, const CloseRecording&) = default;
  };
  struct StartPractice {
    std::uint64_t generation = 0;
    friend bool operator==(const StartPractice&, const StartPractice&) = default;
  };
  struct StopPractice {
    friend bool operator==(const StopPractice&, const StopPractice&) = default;
  };
  // `changed_elsewhere` comes back with the answer.
  struct ReadContext {
    std::uint64_t generation = 0;
    bool rediscover = false;
    bool changed_elsewhere = false;
    friend bool operator==(const ReadContext&, const ReadContext&) = default;
  };
  // `previous` comes back with the answer.
  struct WriteContext {
    std::uint64_t generation = 0;
    bool value = false;
    std::int64_t revision = 0;
    std::optional<settings::readings::ContextReading> previous;
    friend bool operator==(const WriteContext&, const WriteContext&) = default;
  };
  struct ReadProfession {
    std::uint64_t generation = 0;
    friend bool operator==(const ReadProfession&, const ReadProfession&) = default;
  };
  struct WriteProfession {
    std::uint64_t generation = 0;
    protocol::generated::Profession profession = protocol::generated::Profession::other;
    std::int64_t revision = 0;
    friend bool operator==(const WriteProfession&, const WriteProfession&) = default;
  };
  struct ProfessionDeadline {
    std::uint64_t generation = 0;
    friend bool operator==(const ProfessionDeadline&, const ProfessionDeadline&) = default;
  };
  struct ReliabilityChanged {
    bool on = false;
    friend bool operator==(const ReliabilityChanged&, const ReliabilityChanged&) = default;
  };
  struct Signal {
    generated::SetupSignal signal = generated::SetupSignal::progress;
    friend bool operator==(const Signal&, const Signal&) = default;
  };

  using Value = velunor::protocol::OneOf<
      Read, CheckIdentity, BrowserSignIn, StartEmailCode, VerifyEmailCode, ResendEmailCode, SignOut, CheckDevice,
      ApproveDevice, OpenPrivacyNotice, OpenTerms, OpenManageAccount, AdoptAccount, WriteLocal, HotkeySession,
      PauseHotkey, RefreshHotkey, RetryHotkey, RequestMicrophone, OpenMicrophoneSettings, SendRowsIntent, RequestTrust,
      ObserveActivations, StartKeys, SelectKey, StopKeys, OpenShortcutSettings, OpenKeyboardSettings, OpenRecording,
      CloseRecording, StartPractice, StopPractice, ReadContext, WriteContext, ReadProfession, WriteProfession,
      ProfessionDeadline, ReliabilityChanged, Signal>;
  Value value;

  template <class Case>
    requires(!std::is_same_v<std::remove_cvref_t<Case>, SetupEffect> && std::is_constructible_v<Value, Case>)
  SetupEffect(Case effect)
      : value(std::move(effect)) {}  // NOLINT(google-explicit-constructor): every case is an effect

  friend bool operator==(const SetupEffect&, const SetupEffect&) = default;
};

using SetupEffects = std::vector<SetupEffect>;

// The case name with its plain fields, "StartEmailCode { generation: 3,
// address: [REDACTED], .. }": addresses, codes, attempts and this device's
// name never print.
std::ostream& operator<<(std::ostream& out, const SetupEffect& effect);

}  // namespace velunor::features::setup::effect
