#include "velunor/client/templates/templates_client.hpp"

#include <utility>

#include "velunor/client/error/revision_conflict.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::templates {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using error::ClientError;
using error::is_revision_conflict;

namespace {

ClientError invalid_input() noexcept { return ClientError::local(error::LocalFailure::invalidInput); }

}  // namespace

std::ostream& operator<<(std::ostream& out, const SaveError& error) {
  if (const auto* failed = error.as<SaveError::Failed>()) return out << "Failed(" << failed->error << ")";
  return out << "Outdated(" << error.as<SaveError::Outdated>()->current << ")";
}

TemplatesClient::TemplatesClient(control::ControlClient control,
                                 std::optional<credentials::DeviceCredentials> credentials)
    : control_(std::move(control)), credentials_(std::move(credentials)) {}

asio::awaitable<TemplatesClient::Result<generated::TemplatesResponse>> TemplatesClient::library() const {
  return credentials::observed(credentials_, control_.templates());
}

asio::awaitable<std::expected<generated::TemplatesResponse, SaveError>> TemplatesClient::save(
    generated::TemplateLibrary library) const {
  auto request = generated::SaveTemplateLibraryRequest::make(library.revision(), library.templates(), library.learned(),
                                                             library.switches());
  if (!request) co_return std::unexpected(SaveError::Failed{invalid_input()});
  auto saving = control_.save_templates(std::move(*request));
  auto saved = co_await std::move(saving);
  auto observing = observed(std::move(saved));
  auto answer = co_await std::move(observing);
  if (answer) co_return std::move(*answer);
  if (!is_revision_conflict(answer.error())) co_return std::unexpected(SaveError::Failed{std::move(answer.error())});
  auto rereading = this->library();
  auto current = co_await std::move(rereading);
  if (!current) co_return std::unexpected(SaveError::Failed{std::move(current.error())});
  co_return std::unexpected(SaveError::Outdated{std::move(*current)});
}

asio::awaitable<TemplatesClient::Result<generated::TemplateExampleReading>> TemplatesClient::read_example(
    std::string text) const {
  auto request = generated::ReadTemplateExampleRequest::make(protocol::runtime::NativeText::from_text(text));
  if (!request) co_return std::unexpected(invalid_input());
  auto observing = credentials::observed(credentials_, control_.read_template_example(std::move(*request)));
  co_return co_await std::move(observing);
}

std::ostream& operator<<(std::ostream& out, const TemplatesClient& client) {
  return out << "TemplatesClient { control: " << client.control_ << ", credentials: " << client.credentials_ << " }";
}

}  // namespace velunor::client::templates
