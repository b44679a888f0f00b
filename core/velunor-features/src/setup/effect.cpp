#include "velunor/features/setup/effect.hpp"

#include <type_traits>

namespace velunor::features::setup::effect {

namespace {

constexpr const char* kCaseNames[] = {
    "Read",
    "CheckIdentity",
    "BrowserSignIn",
    "StartEmailCode",
    "VerifyEmailCode",
    "ResendEmailCode",
    "SignOut",
    "CheckDevice",
    "ApproveDevice",
    "OpenPrivacyNotice",
    "OpenTerms",
    "OpenManageAccount",
    "AdoptAccount",
    "WriteLocal",
    "HotkeySession",
    "PauseHotkey",
    "RefreshHotkey",
    "RetryHotkey",
    "RequestMicrophone",
    "OpenMicrophoneSettings",
    "SendRowsIntent",
    "RequestTrust",
    "ObserveActivations",
    "StartKeys",
    "SelectKey",
    "StopKeys",
    "OpenShortcutSettings",
    "OpenKeyboardSettings",
    "OpenRecording",
    "CloseRecording",
    "StartPractice",
    "StopPractice",
    "ReadContext",
    "WriteContext",
    "ReadProfession",
    "WriteProfession",
    "ProfessionDeadline",
    "ReliabilityChanged",
    "Signal",
};

static_assert(std::size(kCaseNames) == std::variant_size_v<SetupEffect::Value>);

}  // namespace

std::ostream& operator<<(std::ostream& out, const SetupEffect& effect) {
  out << kCaseNames[effect.value.index()];
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, SetupEffect::Read>) {
          out << " { purpose: " << static_cast<int>(e.purpose)
              << ", key: " << (e.key ? context::stored_name(*e.key) : "none") << ", argument: " << e.argument
              << ", generation: " << e.generation << " }";
        } else if constexpr (std::is_same_v<T, SetupEffect::StartEmailCode>) {
          out << " { generation: " << e.generation
              << ", address: [REDACTED], displayed: [REDACTED], new_code: " << e.new_code << " }";
        } else if constexpr (std::is_same_v<T, SetupEffect::VerifyEmailCode>) {
          out << " { generation: " << e.generation << ", attempt: [REDACTED], code: [REDACTED] }";
        } else if constexpr (std::is_same_v<T, SetupEffect::ApproveDevice>) {
          out << " { generation: " << e.generation << ", device: " << (e.device ? "[REDACTED]" : "none")
              << ", fresh: " << e.fresh << " }";
        } else if constexpr (std::is_same_v<T, SetupEffect::CheckDevice>) {
          out << " { generation: " << e.generation << ", mode: " << static_cast<int>(e.mode) << ", fresh: " << e.fresh
              << " }";
        } else if constexpr (std::is_same_v<T, SetupEffect::WriteLocal>) {
          out << " { change: " << e.change.value.index() << " }";
        } else if constexpr (std::is_same_v<T, SetupEffect::SelectKey>) {
          out << " { key: " << context::stored_name(e.key) << " }";
        } else if constexpr (std::is_same_v<T, SetupEffect::Signal>) {
          out << " { signal: " << static_cast<int>(e.signal) << " }";
        } else if constexpr (requires { e.generation; }) {
          out << " { generation: " << e.generation << " }";
        } else if constexpr (requires { e.on; }) {
          out << " { on: " << e.on << " }";
        } else if constexpr (requires { e.paused; }) {
          out << " { paused: " << e.paused << " }";
        } else if constexpr (requires { e.active; }) {
          out << " { active: " << e.active << " }";
        }
      },
      effect.value);
  return out;
}

}  // namespace velunor::features::setup::effect
