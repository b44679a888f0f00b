// The screens of a core: built with it, made on request over the ports the
// shell passes in, and told of the account's sign-out and the hold-key
// registration. A screen the core cannot make is none; the ports it was
// given go back to the shell on return.
#include "core/core_screens.hpp"

#include <utility>

#include "velunor/async/client_clock.hpp"
#include "velunor/client/caching_control/platform_control.hpp"
#include "velunor/features/home/usage/client_usage.hpp"
#include "velunor/features/settings/source/selected_preferences.hpp"
#include "velunor/ffi/screens/bar/bar_screen.hpp"
#include "velunor/ffi/screens/content/account_screen.hpp"
#include "velunor/ffi/screens/content/dictionary_screen.hpp"
#include "velunor/ffi/screens/content/home_screen.hpp"
#include "velunor/ffi/screens/content/problem_report_screen.hpp"
#include "velunor/ffi/screens/content/snippets_screen.hpp"
#include "velunor/ffi/screens/content/templates_screen.hpp"
#include "velunor/ffi/screens/keyboard/keyboard_screen.hpp"
#include "velunor/ffi/screens/microphone/microphone_inputs_screen.hpp"
#include "velunor/ffi/screens/scratch/scratch_screen.hpp"
#include "velunor/ffi/screens/service/service_screen.hpp"
#include "velunor/ffi/screens/settings/settings_ports.hpp"
#include "velunor/ffi/screens/settings/settings_screen.hpp"
#include "velunor/ffi/screens/setup/setup_screen.hpp"

namespace velunor::ffi::core {

namespace {

template <class Screen>
std::optional<std::shared_ptr<Screen>> present(const std::shared_ptr<Screen>& screen) {
  if (!screen) return std::nullopt;
  return screen;
}

// What the bar, or a phone keyboard in its place, takes of the session.
screens::BarCoreParts session_screen_parts(const SessionParts& session, const ClientParts& client,
                                           std::shared_ptr<screens::BarSlot> slot) {
  std::shared_ptr<session::reliability::ReliabilityRecorder> recorder;
  if (session.reliability) {
    recorder = std::make_shared<session::reliability::ReliabilityRecorder>(session.reliability->parts().recorder);
  }
  return screens::BarCoreParts{
      .session = session.session,
      .copy = [copying = session.copying](const std::string& text) { return copying->copy(text); },
      .recorder = std::move(recorder),
      .clock = client.clock,
      .slot = std::move(slot),
  };
}

}  // namespace

std::unique_ptr<Core::Screens> built_account_screens(
    const async::RuntimeHandle& runtime, const std::optional<ClientParts>& client,
    const std::shared_ptr<client::diagnostics::RecentDiagnostics>& diagnostics, protocol::generated::Platform platform,
    const generated::CoreLinks& links, std::optional<features::context::BuildFacts> build,
    generated::ScreenPorts ports) {
  auto made =
      std::make_unique<Core::Screens>(screens::ScreenParts::make(platform, links, std::move(build), std::move(ports)));
  const auto& parts = made->parts;
  made->service = screens::ServiceScreen::spawn(runtime, parts);
  made->account = screens::content::AccountScreen::spawn(runtime, client, parts, made->service->link());
  made->problem_report =
      screens::content::ProblemReportScreen::spawn(runtime, client, parts, made->service->link(), diagnostics);
  return made;
}

void add_library_screens(Core::Screens& made, const async::RuntimeHandle& runtime,
                         const std::optional<ClientParts>& client) {
  const auto& parts = made.parts;
  std::shared_ptr<const features::home::UsageSource> usage;
  std::shared_ptr<const async::WallClock> wall;
  if (client) {
    usage = std::make_shared<const features::home::usage::ClientUsage>(client->caching);
    wall = client->wall;
  } else {
    wall = std::make_shared<const async::SystemWallClock>();
  }
  made.home = std::make_shared<screens::content::HomeScreen>(std::make_shared<const features::home::HomeHost>(
      features::home::HomeHost::spawn(runtime, std::move(usage), parts.ports(), *parts.context, std::move(wall))));
  made.dictionary = screens::content::DictionaryScreen::spawn(runtime, client, parts);
  made.snippets = screens::content::SnippetsScreen::spawn(runtime, client, parts);
}

features::service::ServiceLink service_link(const Core::Screens& screens) { return screens.service->link(); }

std::optional<std::shared_ptr<screens::content::HomeScreen>> Core::home_screen() const {
  if (!screens_) return std::nullopt;
  return present(screens_->home);
}

std::optional<std::shared_ptr<screens::content::AccountScreen>> Core::account_screen() const {
  if (!screens_) return std::nullopt;
  return present(screens_->account);
}

std::optional<std::shared_ptr<screens::ServiceScreen>> Core::service_screen() const {
  if (!screens_) return std::nullopt;
  return present(screens_->service);
}

std::optional<std::shared_ptr<screens::content::ProblemReportScreen>> Core::problem_report_screen() const {
  if (!screens_) return std::nullopt;
  return present(screens_->problem_report);
}

std::optional<std::shared_ptr<screens::content::DictionaryScreen>> Core::dictionary_screen() const {
  if (!screens_) return std::nullopt;
  return present(screens_->dictionary);
}

std::optional<std::shared_ptr<screens::content::SnippetsScreen>> Core::snippets_screen() const {
  if (!screens_) return std::nullopt;
  return present(screens_->snippets);
}

std::optional<std::shared_ptr<screens::BarScreen>> Core::bar_screen(generated::BarScreenPorts ports) {
  if (!screens_ || !session_ || !client_) return std::nullopt;
  return present(screens::BarScreen::spawn(runtime_->handle(), screens_->parts,
                                           session_screen_parts(*session_, *client_, bar_), std::move(ports)));
}

std::optional<std::shared_ptr<screens::setup::SetupScreen>> Core::setup_screen(
    std::vector<features::setup::state::SetupStepKind> steps, generated::SetupScreenPorts ports) {
  if (!screens_) return std::nullopt;
  // The flow runs the plan of the platform the core was built for, the
  // desktop or the phone plan; the steps the shell names are not consulted.
  (void)steps;
  screens::setup::SetupContext context{
      .runtime = runtime_->handle(),
      .parts = screens_->parts,
      .client = client_,
      .practice = session_ ? std::make_shared<session::SessionPractice>(session_->practice) : nullptr,
      .account = screens_->account,
  };
  return present(screens::setup::SetupScreen::spawn(context, ports));
}

std::optional<std::shared_ptr<screens::ScratchScreen>> Core::scratch_screen(
    std::shared_ptr<generated::ScratchSheet> sheet) {
  if (!screens_) return std::nullopt;
  auto made = screens::ScratchScreen::spawn(runtime_->handle(), screens_->parts, std::move(sheet));
  screens_->scratch.replace(made);
  return present(made);
}

std::optional<std::shared_ptr<screens::keyboard::KeyboardScreen>> Core::keyboard_screen(
    generated::KeyboardScreenPorts ports, features::generated::KeyboardFacts facts) {
  if (!screens_ || !session_ || !client_) return std::nullopt;
  // None while a bar holds the slot.
  return present(screens::keyboard::KeyboardScreen::spawn(
      runtime_->handle(), screens_->parts, session_screen_parts(*session_, *client_, bar_), std::move(ports), facts));
}

std::optional<std::shared_ptr<screens::settings::SettingsScreen>> Core::settings_screen(
    generated::SettingsPorts ports, std::optional<std::shared_ptr<generated::MicrophoneInputsScreen>> microphone,
    features::generated::SettingsPane selection) {
  if (!screens_) return std::nullopt;
  features::settings::host::SettingsBasis basis;
  basis.pane = selection;
  if (client_) {
    basis.clock = client_->clock;
    basis.wall_clock = client_->wall;
    basis.source = std::make_shared<const features::settings::source::SelectedPreferences>(
        client::caching_control::PlatformControlClient(client_->caching, client_->platform_support));
  } else {
    // Without a server there are no server preferences to show.
    basis.clock = std::make_shared<const async::SystemClientClock>();
    basis.wall_clock = std::make_shared<const async::SystemWallClock>();
  }
  const auto& parts = screens_->parts;
  auto host = features::settings::host::SettingsHost::spawn(
      runtime_->handle(), std::move(basis),
      screens::settings::bridged_ports(ports, microphone ? std::move(*microphone) : nullptr), parts.ports(),
      *parts.context);
  auto made = screens::settings::SettingsScreen::over(std::move(host));
  screens_->settings.replace(made);
  return present(made);
}

std::optional<std::shared_ptr<screens::content::TemplatesScreen>> Core::templates_screen(
    std::shared_ptr<generated::AppChooser> chooser, std::shared_ptr<generated::AppNames> names) {
  if (!screens_) return std::nullopt;
  // The draft being edited is what the session previews when the user tries
  // it by voice.
  features::templates::VoiceTry preview;
  if (session_) {
    preview = [session = session_->session](std::optional<protocol::generated::TemplateDraft> draft) {
      session.set_template_preview(std::move(draft));
    };
  }
  auto made = screens::content::TemplatesScreen::spawn(runtime_->handle(), client_, screens_->parts, std::move(chooser),
                                                       std::move(names), std::move(preview));
  screens_->templates.replace(made);
  return present(made);
}

std::optional<std::shared_ptr<generated::MicrophoneInputsScreen>> Core::microphone_inputs_screen(
    features::generated::MicrophoneInputsHost host, generated::MicrophoneInputsPorts ports) {
  if (!screens_) return std::nullopt;
  // Only the settings window's list is the running session's choice; the
  // setup flow's tells the session nothing.
  std::shared_ptr<const features::microphone::ChoiceChangedHook> changed;
  if (host == features::generated::MicrophoneInputsHost::settings && session_) {
    changed = std::make_shared<const features::microphone::ChoiceChangedHook>(
        [session = session_->session] { session.microphone_choice_changed(); });
  }
  std::shared_ptr<generated::MicrophoneInputsScreen> made = screens::MicrophoneInputsScreen::spawn(
      runtime_->handle(), screens_->parts, host, std::move(ports), std::move(changed));
  return present(made);
}

void Core::signed_out() {
  if (screens_) {
    auto& screens = *screens_;
    screens.account->signed_out();
    screens.service->link().send({features::service::ServiceInput::SignedOut{}});
    screens.problem_report->signed_out();
    screens.dictionary->signed_out();
    screens.snippets->signed_out();
    if (const auto settings = screens.settings.live()) settings->signed_out();
    if (const auto scratch = screens.scratch.live()) scratch->reset();
    if (const auto templates = screens.templates.live()) templates->signed_out();
  }
  diagnostics_->clear();
}

void Core::registration_changed(bool signed_out) {
  if (screens_) screens_->service->link().send({features::service::ServiceInput::Registration{signed_out}});
  if (!signed_out) return;
  if (screens_) {
    screens_->problem_report->signed_out();
    if (const auto templates = screens_->templates.live()) templates->signed_out();
  }
  diagnostics_->clear();
}

}  // namespace velunor::ffi::core
