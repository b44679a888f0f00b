#include "VelunorPorts/app_choice_ports.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

namespace asio = boost::asio;

namespace {

asio::awaitable<void> chooseTask(std::shared_ptr<VelunorAgent::ApplicationChooser> chooser,
                                 std::shared_ptr<VelunorCore::ChooseReply> reply) {
  std::optional<VelunorAgent::ChosenApplication> chosen;
  try {
    chosen = co_await chooser->choose();
  } catch (...) {
    co_return;
  }
  const auto state = co_await asio::this_coro::cancellation_state;
  if (state.cancelled() != asio::cancellation_type::none) co_return;
  // The screen that asked may have gone while the panel was open.
  if (reply->isCancelled()) co_return;
  reply->finish(chosen ? std::optional(chosen->bundleIdentifier) : std::nullopt);
}

}  // namespace

void DesktopAppChooser::choose(const std::shared_ptr<VelunorCore::ChooseReply>& reply) {
  asio::co_spawn(VelunorPlatform::mainExecutor(*queue_), chooseTask(chooser_, reply), asio::detached);
}

std::optional<std::string> DesktopAppNames::name(const std::string& bundleId) {
  return onMain(*queue_, [&] { return names_->name(bundleId); });
}

}  // namespace VelunorPorts
