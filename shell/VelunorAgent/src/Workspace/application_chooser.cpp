#include "VelunorAgent/Workspace/application_chooser.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

namespace VelunorAgent {

namespace asio = boost::asio;

namespace {

// Where the desktop's applications' entries are listed.
constexpr std::string_view applicationsFolder = "file:///usr/share/applications";

}  // namespace

asio::awaitable<std::optional<ChosenApplication>> OpenPanelApplicationChooser::choose() {
  VelunorPlatform::FileChooserRequest request;
  request.directory = std::string(applicationsFolder);
  auto& workspace = *workspace_;
  const auto chosen = co_await asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<std::string>)>(
      [&workspace, &request](auto handler) {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        workspace.runFileChooser(request, [shared](std::optional<std::string> location) mutable {
          auto work = std::move(*shared);
          auto executor = asio::get_associated_executor(work);
          asio::dispatch(executor, [work = std::move(work), location = std::move(location)]() mutable {
            std::move(work)(std::move(location));
          });
        });
      },
      asio::use_awaitable);
  if (!chosen) co_return std::nullopt;
  co_return ChosenApplication::at(workspace, *chosen);
}

std::optional<std::string> WorkspaceApplicationNames::name(const std::string& bundleIdentifier) {
  const auto location = workspace_->urlForApplication(bundleIdentifier);
  if (!location) return std::nullopt;
  const auto application = ChosenApplication::at(*workspace_, *location);
  if (!application) return std::nullopt;
  return application->name;
}

}  // namespace VelunorAgent
