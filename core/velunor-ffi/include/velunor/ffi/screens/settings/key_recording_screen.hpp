#pragma once

#include <memory>

#include "velunor/features/settings/recording/key_recording_host.hpp"
#include "velunor/ffi/screens/parts/hosted_screen.hpp"

namespace velunor::ffi::screens::settings {

using KeyRecordingHosted =
    HostedScreen<features::settings::recording::KeyRecordingHost, features::generated::KeyRecordingIntent,
                 features::generated::KeyRecordingState>;

// The key recording sheet as the shell holds it, over the sheet that the
// settings window or the setup flow opened.
class KeyRecordingScreen final : public KeyRecordingHosted {
 public:
  static std::shared_ptr<KeyRecordingScreen> over(features::settings::recording::KeyRecordingHost sheet) {
    return std::shared_ptr<KeyRecordingScreen>(new KeyRecordingScreen(
        std::make_shared<const features::settings::recording::KeyRecordingHost>(std::move(sheet))));
  }
  // The shell closed the sheet.
  void dismiss() const { host_of().dismiss(); }

 private:
  using KeyRecordingHosted::KeyRecordingHosted;
};

// The open sheet as a screen object, or none.
inline std::optional<std::shared_ptr<KeyRecordingScreen>> sheet_screen(
    std::optional<features::settings::recording::KeyRecordingHost> sheet) {
  if (!sheet) return std::nullopt;
  return KeyRecordingScreen::over(std::move(*sheet));
}

}  // namespace velunor::ffi::screens::settings
