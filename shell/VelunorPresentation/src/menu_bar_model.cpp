#include "VelunorPresentation/menu_bar_model.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <exception>
#include <utility>
#include <variant>

#include "VelunorCore/generated/dictation_handle_objects.hpp"
#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorShellSupport/cases.hpp"

namespace VelunorPresentation {
namespace {

namespace asio = boost::asio;
using VelunorCore::MenuIntent;
using VelunorCore::SettingsIntent;

using VelunorShellSupport::Cases;

// A question to the dictation handle while it lives; `none` once it is gone.
template <typename Answer>
std::function<Answer()> asking(std::weak_ptr<VelunorCore::CoreDictationProtocol> weak,
                               Answer (VelunorCore::CoreDictationProtocol::*question)() const, Answer none) {
  return [weak = std::move(weak), question, none = std::move(none)] {
    const auto kept = weak.lock();
    return kept ? ((*kept).*question)() : none;
  };
}

}  // namespace

std::shared_ptr<MenuBarModel> MenuBarModel::make(VelunorPlatform::MainQueue& main, Services services) {
  auto model = std::make_shared<MenuBarModel>(Private{}, main, std::move(services));
  model->tellRegistration();
  if (model->services_.writingStyle) model->followWritingStyle();
  return model;
}

MenuBarModel::MenuBarModel(Private, VelunorPlatform::MainQueue& main, Services services)
    : main_(&main),
      services_(std::move(services)),
      notifications_(services_.notifier ? NotificationPolicy::make(main, services_.notifier, services_.settings)
                                        : nullptr),
      registrationStatus_(services_.registration->status()),
      registrationKnown_(services_.registration->statusKnown()),
      inputs_(VelunorCore::menuBarInputs(services_.keyRegistration(registrationStatus_), services_.setupCompleted(),
                                         services_.dictationAvailable, services_.microphone->status())),
      state_(computed()) {}

// While the hold key's status is not known yet (a signed-in session still
// being restored at launch) the status row and its action would say what
// the placeholder status says, "signed out" among them: the menu leaves
// them out until the status is known, and keeps the rest.
VelunorCore::MenuBarState MenuBarModel::computed() const {
  auto state = VelunorCore::menuBarState(inputs_);
  if (!registrationKnown_) {
    std::erase_if(state.items, [](const VelunorCore::MenuItem& item) {
      return item.id == "menu.status" || item.id == "menu.status.action";
    });
  }
  return state;
}

void MenuBarModel::tellRegistration() const {
  if (!notifications_) return;
  const bool untrusted = std::holds_alternative<VelunorAgent::RegistrationStatus::untrusted>(registrationStatus_.value);
  notifications_->policy().registrationChanged(untrusted, inputs_.setupCompleted);
}

void MenuBarModel::update() {
  inputs_.recoveryAvailable = recoveryAvailable && recoveryAvailable() && copyRecovery;
  inputs_.lastHeard = lastHeard && copyLastHeard ? lastHeard() : std::nullopt;
  inputs_.usesHeardInstead = static_cast<bool>(useHeardInstead);
  inputs_.heardBusy = usingHeard_ || (isBusy && isBusy());
  inputs_.setupCompleted = services_.setupCompleted();
  inputs_.writingStyle =
      services_.writingStyle ? std::optional(services_.writingStyle->state().writingStyle) : std::nullopt;
  tellRegistration();
  auto fresh = computed();
  if (fresh == state_) return;
  state_ = std::move(fresh);
  if (onState) onState(state_);
}

void MenuBarModel::useDictation(const std::shared_ptr<VelunorCore::CoreDictationProtocol>& dictation) {
  const std::weak_ptr<VelunorCore::CoreDictationProtocol> weak = dictation;
  recoveryAvailable = asking(weak, &VelunorCore::CoreDictationProtocol::canCopyRecovery, false);
  copyRecovery = asking(weak, &VelunorCore::CoreDictationProtocol::copyRecovery, false);
  lastHeard = asking(weak, &VelunorCore::CoreDictationProtocol::lastHeard, std::optional<std::string>());
  copyLastHeard = asking(weak, &VelunorCore::CoreDictationProtocol::copyLastHeard, false);
  isBusy = asking(weak, &VelunorCore::CoreDictationProtocol::isBusy, false);
  useHeardInstead = [weak]() -> asio::awaitable<VelunorCore::SwitchOutcome> {
    // Held while its switch runs, since the switch runs on the handle.
    const auto kept = weak.lock();
    if (!kept) co_return VelunorCore::SwitchOutcome::unavailable;
    auto switching = kept->useHeardInstead();
    co_return co_await std::move(switching);
  };
}

void MenuBarModel::send(const SettingsIntent& intent) const {
  if (services_.writingStyle) services_.writingStyle->send(intent);
}

void MenuBarModel::perform(const MenuIntent& intent) {
  if (!VelunorCore::menuBarAllows(state_, intent)) return;
  using Pane = VelunorAgent::SystemSettingsPane;
  const auto open = [this](WindowDestination destination) { services_.open(destination); };
  const bool recompute = std::visit(
      Cases{
          [&](const MenuIntent::openSetup&) { return open({WindowDestination::setup{}}), false; },
          [&](const MenuIntent::openAccessibilitySettings&) {
            return (void)services_.settings->open(Pane::accessibility), false;
          },
          [&](const MenuIntent::openMicrophoneSettings&) {
            return (void)services_.settings->open(Pane::microphone), false;
          },
          [&](const MenuIntent::retryHotkey&) { return services_.registration->retry(), false; },
          [&](const MenuIntent::pause&) {
            inputs_.personPaused = true;
            services_.registration->suspend(true, VelunorAgent::SuspensionReason::person);
            return true;
          },
          [&](const MenuIntent::resume&) {
            inputs_.personPaused = false;
            services_.registration->suspend(false, VelunorAgent::SuspensionReason::person);
            return true;
          },
          [&](const MenuIntent::dictionary&) {
            return open({WindowDestination::main{VelunorCore::MainPane::dictionary}}), false;
          },
          [&](const MenuIntent::copyLastDictation&) {
            if (recoveryAvailable && recoveryAvailable() && copyRecovery) (void)copyRecovery();
            return true;
          },
          [&](const MenuIntent::copyWhatYouSaid&) {
            if (lastHeard && lastHeard() && copyLastHeard) (void)copyLastHeard();
            return true;
          },
          [&](const MenuIntent::useHeardInstead&) { return useHeard(), false; },
          [&](const MenuIntent::settings&) { return open({WindowDestination::settings{}}), false; },
          [&](const MenuIntent::appsSettings&) {
            return open({WindowDestination::settingsPane{VelunorCore::SettingsPane::apps}}), false;
          },
          [&](const MenuIntent::defaultTone& tone) { return send({SettingsIntent::defaultTone{tone.tone}}), true; },
          [&](const MenuIntent::toneTryAgain&) { return send({SettingsIntent::accountTryAgain{}}), false; },
          [&](const MenuIntent::toneSignIn&) { return send({SettingsIntent::signIn{}}), false; },
          [&](const MenuIntent::account&) {
            return open({WindowDestination::main{VelunorCore::MainPane::account}}), false;
          },
          [&](const MenuIntent::reportProblem&) { return open({WindowDestination::problemReport{}}), false; },
          [&](const MenuIntent::about&) { return open({WindowDestination::about{}}), false; },
          [&](const MenuIntent::checkForUpdates&) { return open({WindowDestination::checkForUpdates{}}), false; },
          [&](const MenuIntent::openUpdate&) { return open({WindowDestination::update{}}), false; },
          [&](const MenuIntent::quit&) { return services_.quit(), false; },
      },
      intent.value);
  if (recompute) update();
}

void MenuBarModel::useHeard() {
  if (usingHeard_ || !useHeardInstead) return;
  usingHeard_ = true;
  update();
  // Posted, so the replacement never starts inside the menu's own call.
  main_->post([main = main_, weak = weak_from_this()] {
    asio::co_spawn(VelunorPlatform::mainExecutor(*main), replace(weak), asio::detached);
  });
}

asio::awaitable<void> MenuBarModel::replace(std::weak_ptr<MenuBarModel> weak) {
  auto outcome = VelunorCore::SwitchOutcome::unavailable;
  HeardSwitch closure;
  if (const auto model = weak.lock()) closure = model->useHeardInstead;
  if (closure) {
    // A failed switch ends the replacement like an unavailable one, so the
    // menu never stays busy.
    try {
      auto switching = closure();
      outcome = co_await std::move(switching);
    } catch (const std::exception&) {
      outcome = VelunorCore::SwitchOutcome::unavailable;
    }
  }
  const auto model = weak.lock();
  if (!model) co_return;
  model->usingHeard_ = false;
  if (outcome == VelunorCore::SwitchOutcome::copyOffered) {
    model->inputs_.heardCopied = true;
    if (model->heardCopied) model->heardCopied();
  }
  model->update();
}

void MenuBarModel::followWritingStyle() {
  // The recomputation's reads of the store are tracked; the first change of
  // any of them follows the store again from a main-queue job, since a
  // tracking fires only once.
  following_ = VelunorPlatform::Views::trackOnce([this] { update(); },
                                                 [main = main_, weak = weak_from_this()] {
                                                   main->post([weak] {
                                                     const auto model = weak.lock();
                                                     if (model && model->services_.writingStyle)
                                                       model->followWritingStyle();
                                                   });
                                                 });
}

void MenuBarModel::menuWillOpen() {
  if (const auto front = services_.frontmostApplication ? services_.frontmostApplication() : std::nullopt) {
    inputs_.frontApp = VelunorCore::MenuApp{front->bundleIdentifier, front->name};
  } else {
    inputs_.frontApp = std::nullopt;
  }
  send({SettingsIntent::accountShown{}});
  inputs_.microphone = services_.microphone->status();
  services_.registration->refresh();
  update();
}

void MenuBarModel::observe(const VelunorCore::DictationPhase& phase) {
  inputs_.activity = VelunorCore::menuBarActivity(phase);
  update();
}

void MenuBarModel::lastHeardChanged() {
  inputs_.heardCopied = false;
  update();
}

void MenuBarModel::accountChanged(std::optional<std::string> email, bool updateRequired) {
  inputs_.account = std::move(email);
  inputs_.updateRequired = updateRequired;
  update();
}

void MenuBarModel::updateChanged(const VelunorShellSupport::UpdateState& state) {
  if (notifications_) notifications_->updateChanged(state, services_.setupCompleted());
}

void MenuBarModel::registrationChanged(const VelunorAgent::RegistrationStatus& status) {
  registrationStatus_ = status;
  registrationKnown_ = true;
  inputs_.registration = services_.keyRegistration(status);
  inputs_.microphone = services_.microphone->status();
  update();
}

}  // namespace VelunorPresentation
