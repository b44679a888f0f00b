#include <utility>

#include "velunor/client/control/control_client.hpp"
#include "velunor/client/request_body/validated.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::control {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using operations::ControlOperation;
using request_body::validated;

namespace {

// The request checked and sent as the operation's body (no query, no path
// parameters); the answer decoded as Answer.
template <class Answer, class Request>
asio::awaitable<ControlClient::Result<Answer>> sent(const ControlClient& client, ControlOperation operation,
                                                    const Request& request) {
  auto body = validated(request);
  if (!body) co_return std::unexpected(std::move(body.error()));
  auto call_target = ControlClient::target(operation);
  if (!call_target) co_return std::unexpected(std::move(call_target.error()));
  auto sending = client.typed<Answer>(operation, *call_target, *body);
  co_return co_await std::move(sending);
}

}  // namespace

asio::awaitable<ControlClient::Result<generated::TemplatesResponse>> ControlClient::templates() const {
  auto library_target = target(ControlOperation::getTemplates);
  if (!library_target) co_return std::unexpected(std::move(library_target.error()));
  auto reading = typed<generated::TemplatesResponse>(ControlOperation::getTemplates, *library_target);
  co_return co_await std::move(reading);
}

asio::awaitable<ControlClient::Result<generated::TemplatesResponse>> ControlClient::save_templates(
    generated::SaveTemplateLibraryRequest request) const {
  auto saving = sent<generated::TemplatesResponse>(*this, ControlOperation::saveTemplates, request);
  co_return co_await std::move(saving);
}

asio::awaitable<ControlClient::Result<generated::TemplateExampleReading>> ControlClient::read_template_example(
    generated::ReadTemplateExampleRequest request) const {
  auto reading = sent<generated::TemplateExampleReading>(*this, ControlOperation::readTemplateExample, request);
  co_return co_await std::move(reading);
}

}  // namespace velunor::client::control
