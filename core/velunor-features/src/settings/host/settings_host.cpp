// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "velunor/protocol/cases.hpp"
#include "velunor/features/settings/host/settings_host.hpp"

#include <map>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "settings/shell_jobs.hpp"
#include "velunor/features/screen/host_task.hpp"
#include "velunor/features/settings/state/settings_state.hpp"

namespace velunor::features::settings::host {

namespace {

namespace asio = boost::asio;
using model::SettingsEffect;
using model::SettingsInput;
using Inbox = screen::Inbox<SettingsInput>;
using generated::SettingsIntent;

asio::awaitable<void> run_account(std::shared_ptr<const source::PreferencesSource> source, engine::AccountCall call,
                                  Inbox inbox) {
  if (auto* read = std::get_if<engine::PreferencesRead>(&call.request)) {
    auto result = co_await source->read(read->rediscover);
    inbox.send({SettingsInput::AccountRead{std::move(result), call.generation}});
  } else if (auto* patch = std::get_if<client::preferences::PreferencesPatch>(&call.request)) {
    auto result = co_await source->update(std::move(*patch));
    inbox.send({SettingsInput::AccountWritten{std::move(result), call.generation}});
  } else {
    auto result = co_await source->apply_intent(
        std::move(std::get<protocol::generated::PlatformPreferenceIntentRequest>(call.request)));
    inbox.send({SettingsInput::AccountWritten{std::move(result), call.generation}});
  }
}

asio::awaitable<void> run_locale(std::shared_ptr<const source::PreferencesSource> source, engine::LocaleCall call,
                                 Inbox inbox) {
  if (auto* read = std::get_if<engine::PreferencesRead>(&call.request)) {
    auto result = co_await source->read_locale(read->rediscover);
    inbox.send({SettingsInput::LocaleRead{std::move(result), call.generation}});
  } else {
    auto result = co_await source->update(std::get<client::preferences::PreferencesPatch>(std::move(call.request)));
    inbox.send({SettingsInput::LocaleWritten{std::move(result), call.generation}});
  }
}

// The answer a shell reply posts. A reply the shell lets go of unanswered
// posts `dropped` instead, so the model never waits for an answer that will
// not come. It holds the screen's inbox weakly, like the updater's listener:
// a reply the shell still holds never keeps a screen it let go of, and tells
// the shell that nobody waits once that screen has gone.
template <typename Value>
class OnceAnswer {
 public:
  using Make = SettingsInput (*)(Value, std::uint64_t);
  OnceAnswer(const Inbox& inbox, Make make, std::uint64_t generation, Value dropped)
      : inbox_(screen::detail::InboxAccess::sink(inbox)),
        make_(make),
        generation_(generation),
        dropped_(std::move(dropped)) {}
  OnceAnswer(const OnceAnswer&) = delete;
  OnceAnswer& operator=(const OnceAnswer&) = delete;
  ~OnceAnswer() {
    if (!answered_.exchange(true)) post(make_(std::move(dropped_), generation_));
  }
  void answer(Value value) {
    if (!answered_.exchange(true)) post(make_(std::move(value), generation_));
  }
  bool waits() const { return !answered_.load() && !inbox_.expired(); }

  // A reply the shell answers through, with this answer behind it.
  static LaterReply<Value> reply(std::shared_ptr<OnceAnswer> answer) {
    return LaterReply<Value>([answer](Value value) { answer->answer(std::move(value)); },
                             [answer] { return answer->waits(); });
  }

 private:
  void post(SettingsInput input) const {
    if (const auto sink = inbox_.lock()) sink->send(std::move(input));
  }

  std::weak_ptr<const screen::detail::InboxSink<SettingsInput>> inbox_;
  Make make_;
  std::uint64_t generation_;
  Value dropped_;
  std::atomic<bool> answered_{false};
};

SettingsInput chosen(std::optional<std::string> bundle_id, std::uint64_t generation) {
  return {SettingsInput::ChosenApp{std::move(bundle_id), generation}};
}

SettingsInput moved(generated::AppMoveOutcome outcome, std::uint64_t) { return {SettingsInput::Moved{outcome}}; }

// Moves the request generation on: the intent overtakes any recording
// request still in the inbox.
bool invalidates(const SettingsIntent& intent) {
  if (auto* select = std::get_if<SettingsIntent::select>(&intent.value))
    return select->pane != generated::SettingsPane::shortcuts;
  if (auto* showing = std::get_if<SettingsIntent::showing>(&intent.value)) return !showing->on;
  return std::holds_alternative<SettingsIntent::left>(intent.value);
}

// The intents that may open the recording sheet.
bool stamped(const SettingsIntent& intent) {
  return std::holds_alternative<SettingsIntent::change>(intent.value) ||
         std::holds_alternative<SettingsIntent::add>(intent.value) ||
         std::holds_alternative<SettingsIntent::changeKey>(intent.value);
}

// The names the shell knows of the applications asked for; an application
// it cannot name is left out.
std::map<std::string, std::string> names_found(AppNames& names, const std::vector<std::string>& bundle_ids) {
  std::map<std::string, std::string> found;
  for (const auto& id : bundle_ids) {
    if (auto name = names.name(id)) found.emplace(id, std::move(*name));
  }
  return found;
}

// The page a link of the settings opens, where the links name one.
const std::optional<links::WebPage>* page_of(const links::Links& links, model::CoreLink link) {
  switch (link) {
    case model::CoreLink::manageAccount:
      return &links.manage_account;
    case model::CoreLink::privacyNotice:
      return &links.privacy_notice;
    case model::CoreLink::compatibility:
      return &links.compatibility;
  }
  return nullptr;
}

using velunor::protocol::one_of;

// One effect carried out: what it reaches (the runtime its tasks run on, the
// queue its calls into the shell wait in, the ports, the links and the
// recording it is for) and the inbox its answer goes to. Each member takes
// the effects of one part of the window.
struct Effects {
  const async::RuntimeHandle& runtime;
  const screen::PortQueue& queue;
  const SettingsPorts& p;
  const ports::ScreenPorts& screen_ports;
  const SettingsBasis& basis;
  const links::Links& links;
  std::uint64_t recording_generation;
  const Inbox& inbox;

  template <typename Call>
  void job(Call call) const {
    queue.run(std::move(call));
  }

  // The account's preferences and its locale, read or written by a task on
  // the runtime where the core has a server connection.
  template <typename E>
  void account(E e) const {
    if constexpr (std::is_same_v<E, engine::AccountCall>) {
      if (basis.source) (void)runtime.spawn(run_account(basis.source, std::move(e), inbox));
    } else {
      static_assert(std::is_same_v<E, engine::LocaleCall>);
      if (basis.source) (void)runtime.spawn(run_locale(basis.source, std::move(e), inbox));
    }
  }

  // What this device keeps and is told: its settings, the bar, the login
  // item, the microphone rows and the reliability switch.
  template <typename E>
  void device(E e) const {
    if constexpr (std::is_same_v<E, SettingsEffect::ReadLocal>) {
      job([local = p.local, inbox = inbox] { inbox.send({SettingsInput::Local{local->read()}}); });
    } else if constexpr (std::is_same_v<E, SettingsEffect::WriteLocal>) {
      job([local = p.local, change = std::move(e.change)] { local->write(change); });
    } else if constexpr (std::is_same_v<E, SettingsEffect::BarChanged>) {
      job([local = p.local] { local->bar_changed(); });
    } else if constexpr (std::is_same_v<E, SettingsEffect::ReadLogin>) {
      job([login = p.login, inbox = inbox] { inbox.send({SettingsInput::LoginRead{std::nullopt, login->status()}}); });
    } else if constexpr (std::is_same_v<E, SettingsEffect::SetLogin>) {
      job([login = p.login, on = e.on, inbox = inbox] {
        const bool worked = login->set(on);
        inbox.send({SettingsInput::LoginRead{!worked, login->status()}});
      });
    } else if constexpr (std::is_same_v<E, SettingsEffect::OpenLoginItems>) {
      job([login = p.login] { login->open_login_items(); });
    } else if constexpr (std::is_same_v<E, SettingsEffect::MicrophoneListIntent>) {
      settings::send_rows(queue, p.microphone_rows, std::move(e.intent));
    } else {
      static_assert(std::is_same_v<E, SettingsEffect::ReliabilityChanged>);
      settings::reliability_changed(queue, p.reliability, e.on);
    }
  }

  // The talk key's registration: read, refreshed, tried again, and paused
  // while a recording is open.
  template <typename E>
  void registration(E e) const {
    if constexpr (std::is_same_v<E, SettingsEffect::ReadRegistration>) {
      job([registration = p.registration, inbox = inbox] {
        inbox.send({SettingsInput::Registration{registration->reading()}});
      });
    } else if constexpr (std::is_same_v<E, SettingsEffect::RefreshRegistration>) {
      job([registration = p.registration] { registration->refresh(); });
    } else if constexpr (std::is_same_v<E, SettingsEffect::RetryRegistration>) {
      job([registration = p.registration] { registration->retry(); });
    } else {
      static_assert(std::is_same_v<E, SettingsEffect::PauseForRecording>);
      if (e.paused) {
        job([registration = p.registration] { registration->pause_for_recording(true); });
      } else {
        // The reading is taken after the resume, for this recording only.
        job([registration = p.registration, generation = recording_generation, inbox = inbox] {
          registration->pause_for_recording(false);
          inbox.send({SettingsInput::RegistrationAfterRecording{registration->reading(), generation}});
        });
      }
    }
  }

  // The updater's automatic installs, its check and install, and the move
  // into the applications folder.
  template <typename E>
  void updates(E e) const {
    if constexpr (std::is_same_v<E, SettingsEffect::ReadAutomaticInstalls>) {
      if (p.updater) {
        job([updater = p.updater, inbox = inbox] {
          inbox.send({SettingsInput::AutomaticInstalls{updater->automatically_installs(), false}});
        });
      }
    } else if constexpr (std::is_same_v<E, SettingsEffect::SetAutomaticInstalls>) {
      if (p.updater) {
        job([updater = p.updater, on = e.on, inbox = inbox] {
          updater->set_automatically_installs(on);
          inbox.send({SettingsInput::AutomaticInstalls{updater->automatically_installs(), on}});
        });
      }
    } else if constexpr (std::is_same_v<E, SettingsEffect::CheckForUpdate>) {
      if (p.updater) job([updater = p.updater] { updater->check_now(); });
    } else if constexpr (std::is_same_v<E, SettingsEffect::InstallUpdate>) {
      if (p.updater) job([updater = p.updater] { updater->install_now(); });
    } else {
      static_assert(std::is_same_v<E, SettingsEffect::MoveToApplications>);
      if (!p.installer) return;
      job([installer = p.installer, inbox = inbox] {
        using Answer = OnceAnswer<generated::AppMoveOutcome>;
        installer->move_and_relaunch(
            Answer::reply(std::make_shared<Answer>(inbox, &moved, 0, generated::AppMoveOutcome::failed)));
      });
    }
  }

  // What the window opens outside itself: the applications' names and the
  // chooser, the platform's settings, a web page, the setup or another
  // screen.
  template <typename E>
  void elsewhere(E e) const {
    if constexpr (std::is_same_v<E, SettingsEffect::ReadAppNames>) {
      job([names = p.names, e = std::move(e), inbox = inbox] {
        inbox.send({SettingsInput::AppNamesRead{e.generation, names_found(*names, e.bundle_ids)}});
      });
    } else if constexpr (std::is_same_v<E, SettingsEffect::ChooseApp>) {
      job([chooser = p.chooser, generation = e.choice_generation, inbox = inbox] {
        using Answer = OnceAnswer<std::optional<std::string>>;
        chooser->choose(Answer::reply(std::make_shared<Answer>(inbox, &chosen, generation, std::nullopt)));
      });
    } else if constexpr (std::is_same_v<E, SettingsEffect::OpenPlatformSettings>) {
      settings::open_pane(queue, p.platform, e.pane, inbox,
                          [](bool opened) { return SettingsInput{SettingsInput::PlatformSettingsOpened{opened}}; });
    } else if constexpr (std::is_same_v<E, SettingsEffect::OpenLink>) {
      const std::optional<links::WebPage>* page = page_of(links, e.link);
      if (page != nullptr) settings::open_page(queue, screen_ports.link_opener, *page);
    } else if constexpr (std::is_same_v<E, SettingsEffect::OpenSetup>) {
      job([navigator = screen_ports.navigator] { navigator->open(ports::ShellDestination::setup); });
    } else {
      static_assert(std::is_same_v<E, SettingsEffect::Navigate>);
      job([navigator = screen_ports.navigator, destination = e.destination] { navigator->open(destination); });
    }
  }
};
}  // namespace

std::string RecordingSheetAdapter::debug_form() const {
  return "RecordingSheetAdapter { recording_generation: " + std::to_string(recording_generation_) +
         ", stamp: " + std::to_string(stamp_) + " }";
}

bool RecordingSheetAdapter::current() const noexcept {
  return mirror_->load(std::memory_order_acquire) == recording_generation_ &&
         requests_->load(std::memory_order_acquire) == stamp_;
}

void RecordingSheetAdapter::listen(std::shared_ptr<const KeySink> sink) {
  if (!current() || finished_.load(std::memory_order_acquire)) return;
  shell_->listen(std::move(sink));
}

void RecordingSheetAdapter::finished(std::optional<context::HoldKey> key) {
  if (!current() || !claim_finish()) return;
  shell_->finished(key);
  inbox_.send({SettingsInput::RecordingFinished{recording_generation_, key}});
}

void UpdaterChanges::changed(generated::UpdaterState state) {
  if (const auto sink = inbox_.lock()) sink->send({SettingsInput::UpdaterStateChanged{std::move(state)}});
}

SettingsSection::SettingsSection(const async::RuntimeHandle& runtime, model::SettingsModel model, SettingsPorts ports,
                                 ports::ScreenPorts screen_ports, SettingsBasis basis,
                                 const context::AppContext& context, screen::PortQueue queue, SettingsShared shared)
    : model_(std::move(model)),
      runtime_(std::make_shared<const async::RuntimeHandle>(runtime)),
      ports_(std::move(ports)),
      screen_ports_(std::move(screen_ports)),
      basis_(std::move(basis)),
      links_(context.links()),
      version_(context.build() ? context.build()->short_version : std::string()),
      phone_(context.platform() == protocol::generated::Platform::ios),
      context_(&context),
      queue_(std::move(queue)),
      shared_(std::move(shared)) {}

SettingsSection::State SettingsSection::state(const context::ContextFacts&) const {
  return state::of(model_, state::SettingsFacts{*screen_ports_.formatter, links_, version_, phone_});
}

bool SettingsSection::admit(Input& input) {
  if (auto* stamped_intent = std::get_if<Input::StampedIntent>(&input.value)) {
    if (stamped_intent->stamp != shared_.requests->load(std::memory_order_acquire)) return false;
    last_stamp_ = stamped_intent->stamp;
    input.value = Input::Intent{std::move(stamped_intent->intent)};
  } else if (auto* finished = std::get_if<Input::RecordingFinished>(&input.value)) {
    if (finished->recording_generation != model_.recording_generation || !model_.recording) return false;
    std::optional<RecordingSlot::Open> released;
    std::lock_guard lock(shared_.slot->mutex);
    auto& open = shared_.slot->open;
    if (!open || open->adapter->stamp() != shared_.requests->load(std::memory_order_acquire)) return false;
    released = std::move(open);
    open.reset();
  }
  if (auto* intent = std::get_if<Input::Intent>(&input.value)) {
    return state::offers(state(context::ContextFacts{}), intent->intent);
  }
  return true;
}

void SettingsSection::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>& inbox) {
  if (!admit(input)) return;
  const auto now = static_cast<std::uint64_t>(basis_.wall_clock->epoch_milliseconds());
  auto effects = model_.reduce(std::move(input), now);
  shared_.mirror->store(model_.recording_generation, std::memory_order_release);
  for (auto& effect : effects) run(std::move(effect), inbox);
}

void SettingsSection::run(SettingsEffect effect, const screen::Inbox<Input>& inbox) {
  const Effects effects{*runtime_, queue_, ports_, screen_ports_, basis_, links_, model_.recording_generation, inbox};
  std::visit(
      [&](auto&& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, SettingsEffect::OpenRecordingSheet>) {
          open_sheet(std::move(e.others), inbox);
        } else if constexpr (std::is_same_v<E, SettingsEffect::CloseRecordingSheet>) {
          close_sheet();
        } else if constexpr (one_of<E, engine::AccountCall, engine::LocaleCall>) {
          effects.account(std::move(e));
        } else if constexpr (one_of<E, SettingsEffect::ReadLocal, SettingsEffect::WriteLocal,
                                    SettingsEffect::BarChanged, SettingsEffect::ReadLogin, SettingsEffect::SetLogin,
                                    SettingsEffect::OpenLoginItems, SettingsEffect::MicrophoneListIntent,
                                    SettingsEffect::ReliabilityChanged>) {
          effects.device(std::move(e));
        } else if constexpr (one_of<E, SettingsEffect::ReadRegistration, SettingsEffect::RefreshRegistration,
                                    SettingsEffect::RetryRegistration, SettingsEffect::PauseForRecording>) {
          effects.registration(std::move(e));
        } else if constexpr (one_of<E, SettingsEffect::ReadAutomaticInstalls, SettingsEffect::SetAutomaticInstalls,
                                    SettingsEffect::CheckForUpdate, SettingsEffect::InstallUpdate,
                                    SettingsEffect::MoveToApplications>) {
          effects.updates(std::move(e));
        } else {
          effects.elsewhere(std::move(e));
        }
      },
      std::move(effect.value));
}

void SettingsSection::open_sheet(std::vector<context::HoldKey> others, const screen::Inbox<Input>& inbox) {
  auto adapter = std::make_shared<RecordingSheetAdapter>(ports_.keys, inbox, shared_.mirror, shared_.requests,
                                                         model_.recording_generation, last_stamp_);
  auto sheet = recording::KeyRecordingHost::spawn_on_queue(
      *runtime_, context_->subscribe(), queue_, std::move(others), {ports_.keyboard, adapter, basis_.clock},
      recording::RecordingValidity::OpenerGeneration{shared_.requests, last_stamp_});
  std::optional<RecordingSlot::Open> released;
  std::lock_guard lock(shared_.slot->mutex);
  released = std::exchange(shared_.slot->open, RecordingSlot::Open{std::move(sheet), std::move(adapter)});
}

void SettingsSection::close_sheet() {
  std::optional<RecordingSlot::Open> taken;
  {
    std::lock_guard lock(shared_.slot->mutex);
    taken = std::exchange(shared_.slot->open, std::nullopt);
  }
  if (!taken) return;
  taken->sheet.dismiss();
  queue_.run([keys = ports_.keys, adapter = taken->adapter] {
    if (adapter->claim_finish()) keys->finished(std::nullopt);
  });
}

SettingsHost SettingsHost::spawn(const async::RuntimeHandle& runtime, SettingsBasis basis, SettingsPorts ports,
                                 ports::ScreenPorts screen_ports, const context::AppContext& context) {
  model::SettingsStart start;
  if (ports.updater) {
    auto state = ports.updater->state();
    start.updater = model::SettingsStart::UpdaterAnswers{std::move(state), ports.updater->automatically_installs()};
  }
  start.source = basis.source != nullptr;
  start.platform_identities = basis.source && basis.source->platform_identities();
  start.local = ports.local->read();
  start.registration = ports.registration->reading();
  start.needs_move = ports.installer && ports.installer->needs_move();
  start.meters = ports.microphone_rows != nullptr;
  start.reliability_port = ports.reliability != nullptr;
  start.pane = basis.pane;

  SettingsShared shared;
  auto queue = screen::PortQueue::spawn(runtime);
  auto updater = ports.updater;
  auto host = screen::ScreenHost<SettingsSection>::spawn(
      runtime,
      SettingsSection(runtime, model::SettingsModel(std::move(start)), std::move(ports), std::move(screen_ports),
                      std::move(basis), context, std::move(queue), shared),
      context.subscribe());
  if (updater) updater->observe(std::make_shared<UpdaterChanges>(host.inbox()));
  return SettingsHost(std::move(host), std::move(shared));
}

void SettingsHost::send(generated::SettingsIntent intent) const {
  if (invalidates(intent)) {
    shared_.requests->fetch_add(1, std::memory_order_acq_rel);
  } else if (stamped(intent)) {
    const auto stamp = shared_.requests->load(std::memory_order_acquire);
    host_.send({SettingsInput::StampedIntent{std::move(intent), stamp}});
    return;
  }
  host_.send({SettingsInput::Intent{std::move(intent)}});
}

void SettingsHost::signed_out() const {
  shared_.requests->fetch_add(1, std::memory_order_acq_rel);
  host_.send({SettingsInput::SignedOut{}});
}

std::optional<recording::KeyRecordingHost> SettingsHost::recording_sheet() const {
  std::lock_guard lock(shared_.slot->mutex);
  if (!shared_.slot->open) return std::nullopt;
  return shared_.slot->open->sheet;
}

}  // namespace velunor::features::settings::host
