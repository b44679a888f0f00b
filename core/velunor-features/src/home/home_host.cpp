// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "velunor/features/home/home_host.hpp"

#include <type_traits>
#include <utility>

#include "velunor/features/home/state.hpp"
#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::home {

namespace {

namespace asio = boost::asio;

// A store that fails in any way holds nothing for the pane: the read must
// still post both answers, or it would stay in flight for good and the pane
// would never read again.
asio::awaitable<std::optional<CachedUsage>> stored(const UsageSource& usage) {
  try {
    co_return co_await usage.cached();
  } catch (...) {
    co_return std::nullopt;
  }
}

asio::awaitable<void> read_usage(std::shared_ptr<const UsageSource> usage, screen::Inbox<HomeInput> inbox,
                                 std::uint64_t read) {
  auto first = co_await stored(*usage);
  inbox.send(HomeInput{HomeInput::Cached{std::move(first), read}});
  auto result = co_await usage->read();
  auto second = co_await stored(*usage);
  inbox.send(HomeInput{HomeInput::Read{std::move(result), std::move(second), read}});
}

}  // namespace

HomeScreen::HomeScreen(const async::RuntimeHandle& runtime, std::shared_ptr<const UsageSource> usage,
                       ports::ScreenPorts ports, links::Links links, bool phone, std::int64_t now)
    : model_(usage != nullptr, now),
      runtime_(std::make_shared<const async::RuntimeHandle>(runtime)),
      usage_(std::move(usage)),
      ports_(std::move(ports)),
      links_(std::move(links)),
      phone_(phone) {}

HomeFacts HomeScreen::facts_of(const context::ContextFacts& facts) const {
  return HomeFacts{links_.manage_account.has_value(), phone_, facts.local_preferences.hold_key()};
}

void HomeScreen::input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox) {
  for (auto& effect : model_.reduce(std::move(input), facts_of(facts))) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, HomeEffect::ReadUsage>) {
            if (usage_) (void)runtime_->spawn(read_usage(usage_, inbox, e.read));
          } else if constexpr (std::is_same_v<E, HomeEffect::Navigate>) {
            (void)runtime_->spawn_blocking(
                [navigator = ports_.navigator, destination = e.destination] { navigator->open(destination); });
          } else if (links_.manage_account) {
            (void)runtime_->spawn_blocking(
                [opener = ports_.link_opener, page = *links_.manage_account] { opener->open(page); });
          }
        },
        effect.value);
  }
}

HomeScreen::State HomeScreen::state(const context::ContextFacts& facts) const {
  return state::of(model_, facts_of(facts), *ports_.formatter);
}

HomeHost HomeHost::spawn(const async::RuntimeHandle& runtime, std::shared_ptr<const UsageSource> usage,
                         ports::ScreenPorts ports, const context::AppContext& context,
                         std::shared_ptr<const async::WallClock> wall_clock) {
  const bool phone = context.platform() == protocol::generated::Platform::ios;
  HomeScreen screen(runtime, std::move(usage), std::move(ports), context.links(), phone,
                    wall_clock->epoch_milliseconds());
  return HomeHost(screen::ScreenHost<HomeScreen>::spawn(runtime, std::move(screen), context.subscribe()),
                  std::move(wall_clock));
}

void HomeHost::send(HomeIntent intent) const {
  host_.send(HomeInput{HomeInput::Intent{wall_clock_->epoch_milliseconds(), intent}});
}

}  // namespace velunor::features::home
