#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/settings/readings/field_reading.hpp"
#include "velunor/features/setup/effect.hpp"

namespace velunor::features::setup::privacy {

using ContextAnswer = std::expected<settings::readings::ContextReading, client::error::ClientError>;

// The page that says what happens to the user's voice and sets three
// options: nearby text as context (kept on the server), insertion through
// the clipboard and reliability diagnostics (kept on this device).
class PrivacyStep {
 public:
  PrivacyStep(bool has_context_port, bool has_reliability_switch)
      : has_context_port_(has_context_port), has_reliability_switch_(has_reliability_switch) {}

  std::optional<generated::PrivacyPage> page() const;
  std::vector<generated::SetupScreenToggle> toggles() const;

  // Shows the step with the stored per-device values.
  void enter(bool clipboard_consent, bool reliability_diagnostics, effect::SetupEffects& out);
  // Whether the user finished the step.
  bool perform(const generated::SetupPrivacyIntent& intent, effect::SetupEffects& out);
  void read_answered(std::uint64_t generation, bool changed_elsewhere, const ContextAnswer& answer);
  void write_answered(std::uint64_t generation, const std::optional<settings::readings::ContextReading>& previous,
                      const ContextAnswer& answer, effect::SetupEffects& out);
  void reset();

 private:
  enum class Context : std::uint8_t { none, reading, loaded, writing, failed };
  enum class Notice : std::uint8_t { none, unreachable, changedElsewhere, readOnly };

  std::optional<generated::SetupScreenNotice> notice() const;
  void read(bool rediscover, bool changed_elsewhere, effect::SetupEffects& out);

  bool has_context_port_;
  bool has_reliability_switch_;
  std::uint64_t generation_ = 0;
  bool showing_ = false;
  Context context_ = Context::none;
  std::optional<settings::readings::ContextReading> reading_;
  bool clipboard_consent_ = false;
  bool reliability_diagnostics_ = false;
  Notice notice_ = Notice::none;
};

}  // namespace velunor::features::setup::privacy
