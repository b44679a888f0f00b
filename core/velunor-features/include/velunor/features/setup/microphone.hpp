#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "velunor/audio/microphone/permission.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/setup/effect.hpp"

namespace velunor::features::setup::microphone {

using audio::microphone::MicrophoneAuthorization;

// The page that asks for the microphone. It is shown only while access is
// missing; a grant on the phone moves on at once, on the Mac the user
// presses Continue.
class MicrophoneStep {
 public:
  MicrophoneStep(bool rows_available, bool phone) : rows_available_(rows_available), phone_(phone) {}

  std::optional<generated::MicrophonePage> page() const;
  std::vector<generated::SetupScreenControl> controls() const;

  // Whether the flow walks on.
  bool perform(generated::SetupMicrophoneIntent intent, effect::SetupEffects& out);
  // Whether the step is shown.
  bool enter(MicrophoneAuthorization authorization);
  // Whether access was granted and the flow walks on.
  bool answered(std::uint64_t generation, MicrophoneAuthorization authorization, effect::SetupEffects& out);
  void settings_opened(std::uint64_t generation, bool opened);
  bool recheck(MicrophoneAuthorization authorization, effect::SetupEffects& out);
  void activated() { activated_ = true; }
  void resign_active(effect::SetupEffects& out);
  void leave(effect::SetupEffects& out);

  std::uint64_t generation() const noexcept { return generation_; }

 private:
  std::optional<generated::SetupScreenNotice> notice() const;
  void rows(generated::MicrophoneInputsIntent intent, effect::SetupEffects& out) const;
  bool granted(effect::SetupEffects& out);

  bool rows_available_;
  bool phone_;
  std::uint64_t generation_ = 0;
  std::optional<MicrophoneAuthorization> authorization_;
  bool open_failed_ = false;
  bool requesting_ = false;
  bool activated_ = false;
};

}  // namespace velunor::features::setup::microphone
