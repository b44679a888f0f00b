// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "velunor/protocol/cases.hpp"
#include "velunor/features/setup/setup_host.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "settings/shell_jobs.hpp"
#include "velunor/async/race.hpp"
#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::setup {

namespace {

namespace asio = boost::asio;
using effect::SetupEffect;
using flow::SetupInput;

// How long the sign-in page waits for the providers on offer, and the
// profession page for the account's profession.
constexpr auto kProvidersWait = async::Duration::from_seconds(5);
constexpr auto kProfessionWait = async::Duration::from_seconds(3);

// The providers on offer, or none once the wait is over.
asio::awaitable<std::optional<SignInProvider::SocialOffer>> social_within(
    std::shared_ptr<SignInProvider> provider, std::shared_ptr<const async::ClientClock> clock) {
  auto won = co_await async::race(provider->social(), clock->sleep(kProvidersWait));
  if (won.index() == 0) co_return std::get<0>(std::move(won));
  co_return std::nullopt;
}

asio::awaitable<void> check_identity(async::RuntimeHandle runtime, std::shared_ptr<SignInProvider> provider,
                                     std::shared_ptr<const async::ClientClock> clock, SetupInbox inbox,
                                     std::uint64_t generation) {
  auto social = runtime.spawn(social_within(provider, std::move(clock)));
  const auto state = co_await provider->state();
  if (state == SignInProvider::State::signedIn) {
    // A signed-in user goes on at once; the providers only matter after a
    // sign-out.
    inbox.send({SetupInput::IdentityChecked{generation, false, false, true}});
    auto offer = co_await std::move(social).join();
    if (offer && *offer) inbox.send({SetupInput::ProvidersKnown{(*offer)->google, (*offer)->apple}});
    co_return;
  }
  auto offer = co_await std::move(social).join();
  SignInProvider::SocialOffer offered;
  if (offer && *offer) offered = **offer;
  inbox.send({SetupInput::IdentityChecked{generation, offered.google, offered.apple, false}});
}

std::optional<client::error::IdentityFailure> failure_of(const SignInProvider::Done& done) {
  if (done) return std::nullopt;
  return done.error();
}

asio::awaitable<void> browser_sign_in(std::shared_ptr<SignInProvider> provider, SetupEffect::BrowserSignIn e,
                                      SetupInbox inbox) {
  const auto done = co_await provider->sign_in(e.route);
  inbox.send({SetupInput::SignedIn{e.generation, failure_of(done), e.route}});
}

asio::awaitable<void> start_email(std::shared_ptr<SignInProvider> provider, SetupEffect::StartEmailCode e,
                                  SetupInbox inbox) {
  auto answer = co_await provider->start_email_code(std::move(e.address));
  inbox.send({SetupInput::CodeSent{e.generation, std::move(answer), std::move(e.displayed)}});
}

asio::awaitable<void> verify_email(std::shared_ptr<SignInProvider> provider, SetupEffect::VerifyEmailCode e,
                                   SetupInbox inbox) {
  const auto done = co_await provider->verify_email_code(std::move(e.attempt), std::move(e.code));
  inbox.send({SetupInput::SignedIn{e.generation, failure_of(done), std::nullopt}});
}

asio::awaitable<void> resend_email(std::shared_ptr<SignInProvider> provider, SetupEffect::ResendEmailCode e,
                                   SetupInbox inbox) {
  const auto done = co_await provider->resend_email_code(std::move(e.attempt));
  inbox.send({SetupInput::CodeResent{e.generation, failure_of(done)}});
}

asio::awaitable<void> sign_out(std::shared_ptr<SessionEnd> end, std::uint64_t generation, SetupInbox inbox) {
  const auto done = co_await end->sign_out();
  std::optional<client::error::ClientError> failure;
  if (!done) failure = done.error();
  inbox.send({SetupInput::SignedOut{generation, std::move(failure)}});
}

// What the device steps answer in a core without a server client: a local
// failure, which the sign-in page reports as its device failure.
client::error::ClientError no_device_gate() {
  return client::error::ClientError::local(client::error::LocalFailure::endpointUnavailable);
}

asio::awaitable<void> check_device(std::shared_ptr<DeviceGate> gate, SetupEffect::CheckDevice e, SetupInbox inbox) {
  DeviceCheckAnswer answer = std::unexpected(no_device_gate());
  if (gate) answer = co_await gate->check(e.fresh);
  inbox.send({SetupInput::DeviceChecked{e.generation, std::move(answer)}});
}

asio::awaitable<void> approve_device(std::shared_ptr<DeviceGate> gate, SetupEffect::ApproveDevice e, SetupInbox inbox) {
  DeviceApprovalAnswer answer = std::unexpected(no_device_gate());
  if (gate) answer = co_await gate->approve(e.fresh, std::move(e.device));
  inbox.send({SetupInput::DeviceApproved{e.generation, std::move(answer)}});
}

asio::awaitable<void> request_microphone(std::shared_ptr<MicrophoneRequest> request, std::uint64_t generation,
                                         SetupInbox inbox) {
  const auto authorization = co_await request->request();
  inbox.send({SetupInput::MicrophoneAnswered{generation, authorization}});
}

asio::awaitable<void> read_context(std::shared_ptr<ContextPreference> port, SetupEffect::ReadContext e,
                                   SetupInbox inbox) {
  auto answer = co_await port->read(e.rediscover);
  inbox.send({SetupInput::ContextRead{e.generation, e.changed_elsewhere, std::move(answer)}});
}

asio::awaitable<void> write_context(std::shared_ptr<ContextPreference> port, SetupEffect::WriteContext e,
                                    SetupInbox inbox) {
  auto answer = co_await port->update(e.value, e.revision);
  inbox.send({SetupInput::ContextWritten{e.generation, std::move(e.previous), std::move(answer)}});
}

asio::awaitable<void> read_profession(std::shared_ptr<ProfessionPreference> port, std::uint64_t generation,
                                      SetupInbox inbox) {
  auto answer = co_await port->read();
  inbox.send({SetupInput::ProfessionRead{generation, std::move(answer)}});
}

asio::awaitable<void> write_profession(std::shared_ptr<ProfessionPreference> port, SetupEffect::WriteProfession e,
                                       SetupInbox inbox) {
  auto answer = co_await port->update(e.profession, e.revision);
  inbox.send({SetupInput::ProfessionWritten{e.generation, e.profession, std::move(answer)}});
}

asio::awaitable<void> profession_deadline(std::shared_ptr<const async::ClientClock> clock, std::uint64_t generation,
                                          SetupInbox inbox) {
  co_await clock->sleep(kProfessionWait);
  inbox.send({SetupInput::ProfessionTimedOut{generation}});
}

// The readings a walk or a check asked for: the local state, the hold
// keys' conflicts and, unless a completed setup walks straight to sign-in,
// the permissions.
SetupInput::Read read_setup(const std::shared_ptr<SetupLocal>& local, const std::shared_ptr<KeyboardReadings>& keyboard,
                            const std::shared_ptr<ports::PermissionStatus>& permissions, const SetupEffect::Read& e) {
  SetupInput::Read read{e.purpose, e.key, e.argument, {}, e.generation};
  read.readings.local = local->read();
  if (keyboard) {
    for (const auto key : context::hold_keys()) {
      if (auto conflict = keyboard->conflict(key)) read.readings.conflicts.emplace_back(key, *conflict);
    }
  }
  const bool skip = e.purpose == effect::ReadPurpose::walkToSignIn && read.readings.local.setup_completed;
  if (permissions && !skip) {
    read.readings.microphone = permissions->microphone();
    read.readings.accessibility = permissions->accessibility();
  }
  return read;
}

// The microphone's authorization where no request asks for it: as the
// permissions read it, not determined without them.
audio::microphone::MicrophoneAuthorization microphone_as_read(
    const std::shared_ptr<ports::PermissionStatus>& permissions) {
  auto authorization = audio::microphone::MicrophoneAuthorization::NotDetermined;
  if (permissions) authorization = permissions->microphone();
  return authorization;
}

// Trust asked for through the prompt where the step may prompt and the
// prompt shows; the accessibility settings opened otherwise.
SetupInput request_trust(const std::shared_ptr<TrustPrompt>& trust, const std::shared_ptr<PlatformSettings>& platform,
                         const SetupEffect::RequestTrust& e) {
  if (e.prompt && trust && trust->request()) return {SetupInput::TrustRequested{e.generation}};
  const bool opened = platform->open(generated::PlatformSettingsPane::accessibility);
  return {SetupInput::AccessibilitySettingsOpened{e.generation, opened}};
}

using velunor::protocol::one_of;

// One effect carried out: what it reaches (the runtime its tasks run on, the
// queue its calls into the shell wait in, the ports) and the inbox its
// answer goes to. Each member takes the effects of one part of the setup.
struct Effects {
  const async::RuntimeHandle& runtime;
  const screen::PortQueue& queue;
  const SetupPorts& p;
  const ports::ScreenPorts& screen_ports;
  const std::shared_ptr<const async::ClientClock>& clock;
  const SetupInbox& inbox;

  void spawn(asio::awaitable<void> task) const { (void)runtime.spawn(std::move(task)); }
  template <typename Call>
  void job(Call call) const {
    queue.run(std::move(call));
  }

  // The sign-in, the sign-out and the device's enrolment: a task each, on
  // the runtime.
  template <typename E>
  void account(E e) const {
    if constexpr (std::is_same_v<E, SetupEffect::CheckIdentity>) {
      spawn(check_identity(runtime, p.sign_in, clock, inbox, e.generation));
    } else if constexpr (std::is_same_v<E, SetupEffect::BrowserSignIn>) {
      spawn(browser_sign_in(p.sign_in, std::move(e), inbox));
    } else if constexpr (std::is_same_v<E, SetupEffect::StartEmailCode>) {
      spawn(start_email(p.sign_in, std::move(e), inbox));
    } else if constexpr (std::is_same_v<E, SetupEffect::VerifyEmailCode>) {
      spawn(verify_email(p.sign_in, std::move(e), inbox));
    } else if constexpr (std::is_same_v<E, SetupEffect::ResendEmailCode>) {
      spawn(resend_email(p.sign_in, std::move(e), inbox));
    } else if constexpr (std::is_same_v<E, SetupEffect::SignOut>) {
      spawn(sign_out(p.session_end, e.generation, inbox));
    } else if constexpr (std::is_same_v<E, SetupEffect::CheckDevice>) {
      spawn(check_device(p.device_gate, std::move(e), inbox));
    } else {
      static_assert(std::is_same_v<E, SetupEffect::ApproveDevice>);
      spawn(approve_device(p.device_gate, std::move(e), inbox));
    }
  }

  // The talk key: the hotkey's session and pause, the key monitor of the
  // shortcut page, and the keyboard's settings opened.
  template <typename E>
  void keys(E e) const {
    if constexpr (std::is_same_v<E, SetupEffect::HotkeySession>) {
      if (p.hotkey) job([hotkey = p.hotkey, active = e.active] { hotkey->session_changed(active); });
    } else if constexpr (std::is_same_v<E, SetupEffect::PauseHotkey>) {
      if (p.hotkey) job([hotkey = p.hotkey, paused = e.paused] { hotkey->pause(paused); });
    } else if constexpr (std::is_same_v<E, SetupEffect::RefreshHotkey>) {
      if (p.hotkey) job([hotkey = p.hotkey] { hotkey->refresh(); });
    } else if constexpr (std::is_same_v<E, SetupEffect::RetryHotkey>) {
      if (p.hotkey) job([hotkey = p.hotkey] { hotkey->retry(); });
    } else if constexpr (std::is_same_v<E, SetupEffect::StartKeys>) {
      if (p.keys) {
        job([keys = p.keys, listener = std::make_shared<const HeldAnswers>(inbox, e.generation)] {
          keys->start(listener);
        });
      }
    } else if constexpr (std::is_same_v<E, SetupEffect::SelectKey>) {
      if (p.keys) job([keys = p.keys, key = e.key] { keys->select(key); });
    } else if constexpr (std::is_same_v<E, SetupEffect::StopKeys>) {
      if (p.keys) job([keys = p.keys] { keys->stop(); });
    } else if constexpr (std::is_same_v<E, SetupEffect::OpenShortcutSettings>) {
      settings::open_pane(queue, p.platform, generated::PlatformSettingsPane::keyboard, inbox,
                          [generation = e.generation](bool opened) {
                            return SetupInput{SetupInput::ShortcutSettingsOpened{generation, opened}};
                          });
    } else {
      static_assert(std::is_same_v<E, SetupEffect::OpenKeyboardSettings>);
      settings::open_pane(queue, p.platform, generated::PlatformSettingsPane::keyboard, inbox,
                          [generation = e.generation](bool opened) {
                            return SetupInput{SetupInput::KeyboardSettingsOpened{generation, opened}};
                          });
    }
  }

  // The microphone's authorization and its rows, and the trust the
  // accessibility step asks for.
  template <typename E>
  void permissions(E e) const {
    if constexpr (std::is_same_v<E, SetupEffect::RequestMicrophone>) {
      if (p.microphone) {
        spawn(request_microphone(p.microphone, e.generation, inbox));
      } else {
        job([permissions = screen_ports.permissions, generation = e.generation, inbox = inbox] {
          inbox.send({SetupInput::MicrophoneAnswered{generation, microphone_as_read(permissions)}});
        });
      }
    } else if constexpr (std::is_same_v<E, SetupEffect::OpenMicrophoneSettings>) {
      settings::open_pane(queue, p.platform, generated::PlatformSettingsPane::microphone, inbox,
                          [generation = e.generation](bool opened) {
                            return SetupInput{SetupInput::MicrophoneSettingsOpened{generation, opened}};
                          });
    } else if constexpr (std::is_same_v<E, SetupEffect::SendRowsIntent>) {
      settings::send_rows(queue, p.microphone_rows, std::move(e.intent));
    } else if constexpr (std::is_same_v<E, SetupEffect::RequestTrust>) {
      job([trust = p.trust, platform = p.platform, e, inbox = inbox] {
        inbox.send({request_trust(trust, platform, e)});
      });
    } else {
      static_assert(std::is_same_v<E, SetupEffect::ObserveActivations>);
      if (!p.trust) return;
      if (e.on) {
        job([trust = p.trust, listener = std::make_shared<const Activations>(inbox)] {
          trust->observe_activations(listener);
        });
      } else {
        job([trust = p.trust] { trust->stop_activations(); });
      }
    }
  }

  // The account's nearby-text setting and profession, read and written,
  // and the profession page's wait.
  template <typename E>
  void preferences(E e) const {
    if constexpr (std::is_same_v<E, SetupEffect::ReadContext>) {
      if (p.context_preference) spawn(read_context(p.context_preference, std::move(e), inbox));
    } else if constexpr (std::is_same_v<E, SetupEffect::WriteContext>) {
      if (p.context_preference) spawn(write_context(p.context_preference, std::move(e), inbox));
    } else if constexpr (std::is_same_v<E, SetupEffect::ReadProfession>) {
      if (p.profession_preference) spawn(read_profession(p.profession_preference, e.generation, inbox));
    } else if constexpr (std::is_same_v<E, SetupEffect::WriteProfession>) {
      if (p.profession_preference) spawn(write_profession(p.profession_preference, std::move(e), inbox));
    } else {
      static_assert(std::is_same_v<E, SetupEffect::ProfessionDeadline>);
      spawn(profession_deadline(clock, e.generation, inbox));
    }
  }

  // What this device keeps and is told: the readings a walk asks for, the
  // setup values written, the account adopted, the practice, the
  // reliability switch and the setup's signals.
  template <typename E>
  void device(E e) const {
    if constexpr (std::is_same_v<E, SetupEffect::Read>) {
      job([local = p.local, keyboard = p.keyboard, permissions = screen_ports.permissions, e = std::move(e),
           inbox = inbox] { inbox.send({read_setup(local, keyboard, permissions, e)}); });
    } else if constexpr (std::is_same_v<E, SetupEffect::AdoptAccount>) {
      if (p.adoption)
        job([adoption = p.adoption, bootstrap = std::move(e.bootstrap)]() mutable {
          adoption->adopt(std::move(bootstrap));
        });
    } else if constexpr (std::is_same_v<E, SetupEffect::WriteLocal>) {
      job([local = p.local, change = std::move(e.change)] { local->write(change); });
    } else if constexpr (std::is_same_v<E, SetupEffect::StartPractice>) {
      // Not a job: the session's practice must begin or end before the
      // state that shows it is published, so that a hold the user makes
      // after seeing it reaches the session behind the change. Starting
      // and stopping only queue a command to the session; neither blocks.
      if (p.practice) p.practice->start(std::make_shared<PracticeAnswers>(inbox, e.generation));
    } else if constexpr (std::is_same_v<E, SetupEffect::StopPractice>) {
      if (p.practice) p.practice->stop();
    } else if constexpr (std::is_same_v<E, SetupEffect::ReliabilityChanged>) {
      settings::reliability_changed(queue, p.reliability, e.on);
    } else {
      static_assert(std::is_same_v<E, SetupEffect::Signal>);
      job([signals = p.signals, signal = e.signal] { signals->signal(signal); });
    }
  }
};
}  // namespace

void StepSheetKeys::finished(std::optional<context::HoldKey> key) {
  keys_->finished(key);
  inbox_.send({SetupInput::RecordingFinished{generation_, key}});
}

void HeldAnswers::held(bool held) const { inbox_.send({SetupInput::KeyHeld{generation_, held}}); }

void Activations::activated() const { inbox_.send({SetupInput::Activated{}}); }

void PracticeAnswers::progress(session::practice::PracticeProgress progress) {
  inbox_.send({SetupInput::PracticeProgress{generation_, std::move(progress)}});
}

SetupSection::SetupSection(const async::RuntimeHandle& runtime, flow::SetupModel model, SetupPorts ports,
                           ports::ScreenPorts screen_ports, std::shared_ptr<const async::ClientClock> clock,
                           const context::AppContext& context, screen::PortQueue queue,
                           std::shared_ptr<SetupRecordingSlot> slot)
    : model_(std::move(model)),
      runtime_(std::make_shared<const async::RuntimeHandle>(runtime)),
      ports_(std::move(ports)),
      screen_ports_(std::move(screen_ports)),
      clock_(std::move(clock)),
      links_(context.links()),
      context_(&context),
      queue_(std::move(queue)),
      slot_(std::move(slot)) {}

void SetupSection::input(Input input, const context::ContextFacts&, const SetupInbox& inbox) {
  if (const auto* finished = std::get_if<SetupInput::RecordingFinished>(&input.value)) {
    // The sheet has ended; the shell must not be handed it again.
    std::optional<settings::recording::KeyRecordingHost> released;
    std::lock_guard lock(slot_->mutex);
    if (slot_->sheet && slot_->generation == finished->generation) released = std::exchange(slot_->sheet, std::nullopt);
  }
  for (auto& effect : model_.reduce(std::move(input))) run(std::move(effect), inbox);
}

void SetupSection::open_link(const std::optional<links::WebPage>& page) {
  settings::open_page(queue_, screen_ports_.link_opener, page);
}

void SetupSection::run(SetupEffect effect, const SetupInbox& inbox) {
  const Effects effects{*runtime_, queue_, ports_, screen_ports_, clock_, inbox};
  std::visit(
      [&](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, SetupEffect::OpenPrivacyNotice>) {
          open_link(links_.privacy_notice);
        } else if constexpr (std::is_same_v<E, SetupEffect::OpenTerms>) {
          open_link(links_.terms);
        } else if constexpr (std::is_same_v<E, SetupEffect::OpenManageAccount>) {
          open_link(links_.manage_account);
        } else if constexpr (std::is_same_v<E, SetupEffect::OpenRecording>) {
          open_recording(e.generation, inbox);
        } else if constexpr (std::is_same_v<E, SetupEffect::CloseRecording>) {
          close_recording();
        } else if constexpr (one_of<E, SetupEffect::CheckIdentity, SetupEffect::BrowserSignIn,
                                    SetupEffect::StartEmailCode, SetupEffect::VerifyEmailCode,
                                    SetupEffect::ResendEmailCode, SetupEffect::SignOut, SetupEffect::CheckDevice,
                                    SetupEffect::ApproveDevice>) {
          effects.account(std::move(e));
        } else if constexpr (one_of<E, SetupEffect::HotkeySession, SetupEffect::PauseHotkey, SetupEffect::RefreshHotkey,
                                    SetupEffect::RetryHotkey, SetupEffect::StartKeys, SetupEffect::SelectKey,
                                    SetupEffect::StopKeys, SetupEffect::OpenShortcutSettings,
                                    SetupEffect::OpenKeyboardSettings>) {
          effects.keys(std::move(e));
        } else if constexpr (one_of<E, SetupEffect::RequestMicrophone, SetupEffect::OpenMicrophoneSettings,
                                    SetupEffect::SendRowsIntent, SetupEffect::RequestTrust,
                                    SetupEffect::ObserveActivations>) {
          effects.permissions(std::move(e));
        } else if constexpr (one_of<E, SetupEffect::ReadContext, SetupEffect::WriteContext, SetupEffect::ReadProfession,
                                    SetupEffect::WriteProfession, SetupEffect::ProfessionDeadline>) {
          effects.preferences(std::move(e));
        } else {
          effects.device(std::move(e));
        }
      },
      std::move(effect.value));
}

void SetupSection::open_recording(std::uint64_t generation, const SetupInbox& inbox) {
  if (!ports_.keys || !ports_.keyboard) {
    // The shortcut page hides its controls while a recording is open; with
    // no sheet to open it must hear at once that none is.
    inbox.send({SetupInput::RecordingFinished{generation, std::nullopt}});
    return;
  }
  auto keys = std::make_shared<StepSheetKeys>(ports_.keys, inbox, generation);
  auto sheet = settings::recording::KeyRecordingHost::spawn_on_queue(
      *runtime_, context_->subscribe(), screen::PortQueue::spawn(*runtime_), {},
      {ports_.keyboard, std::move(keys), clock_}, std::nullopt);
  std::optional<settings::recording::KeyRecordingHost> released;
  std::lock_guard lock(slot_->mutex);
  released = std::exchange(slot_->sheet, std::move(sheet));
  slot_->generation = generation;
}

void SetupSection::close_recording() {
  std::optional<settings::recording::KeyRecordingHost> taken;
  {
    std::lock_guard lock(slot_->mutex);
    taken = std::exchange(slot_->sheet, std::nullopt);
  }
  if (taken) taken->send(generated::KeyRecordingIntent::cancel);
}

SetupHost SetupHost::spawn(const async::RuntimeHandle& runtime, SetupPorts ports, ports::ScreenPorts screen_ports,
                           std::shared_ptr<const async::ClientClock> clock, const context::AppContext& context) {
  const auto& links = context.links();
  flow::SetupFacts facts;
  facts.phone = context.platform() == protocol::generated::Platform::ios;
  facts.privacy_link = links.privacy_notice.has_value();
  facts.account_link = links.manage_account.has_value();
  facts.terms_link = links.terms.has_value();
  facts.has_device_gate = ports.device_gate != nullptr;
  facts.has_profession_port = ports.profession_preference != nullptr;
  facts.has_context_port = ports.context_preference != nullptr;
  facts.has_reliability_switch = ports.reliability != nullptr;
  facts.has_practice_port = ports.practice != nullptr;
  facts.rows_available = ports.microphone_rows != nullptr;
  const bool needs_key = (facts.phone ? flow::SetupPlan::iphone() : flow::SetupPlan::mac()).needs_key();

  auto slot = std::make_shared<SetupRecordingSlot>();
  auto local = ports.local;
  auto host = screen::ScreenHost<SetupSection>::spawn(
      runtime,
      SetupSection(runtime, flow::SetupModel(facts), std::move(ports), std::move(screen_ports), std::move(clock),
                   context, screen::PortQueue::spawn(runtime), slot),
      context.subscribe());
  host.send({SetupInput::Start{}});
  return SetupHost(std::move(host), std::move(local), std::move(slot), needs_key);
}

bool SetupHost::setup_completed() const {
  const auto values = local_->read();
  return values.setup_completed && (!needs_key_ || values.hold_key.has_value());
}

std::optional<settings::recording::KeyRecordingHost> SetupHost::recording_sheet() const {
  std::lock_guard lock(slot_->mutex);
  return slot_->sheet;
}

}  // namespace velunor::features::setup
