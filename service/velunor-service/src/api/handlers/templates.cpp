// The template library: one document per user, written under the revision
// it was read at; and the layout read from an example.
#include "api/example_reading.hpp"
#include "velunor/protocol/generated/template_example.hpp"
#include "velunor/protocol/generated/template_library.hpp"
#include "velunor/service/api/handlers.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/api/wire.hpp"
#include "velunor/service/store/documents.hpp"

namespace velunor::service::api::handlers {
namespace {

namespace generated = protocol::generated;
using protocol::json::JsonValue;
using DocumentKind = store::documents::Kind;

JsonValue empty_library() {
  return JsonValue::ordered({{"revision", JsonValue::integer(0)},
                             {"templates", JsonValue::array()},
                             {"learned", JsonValue::array()},
                             {"switches", JsonValue::array()}});
}

// The library as held, and its revision.
store::Stored<std::pair<JsonValue, std::int64_t>> library_of(Services& services, std::string_view user_id) {
  auto stored = store::documents::read(services.db, DocumentKind::templates, user_id);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return std::pair{empty_library(), std::int64_t{0}};
  auto value = protocol::runtime::schema::parse((*stored)->json);
  if (!value) return std::unexpected(store::StoreError{store::StoreError::Kind::damaged, "a stored library"});
  return std::pair{std::move(*value), (*stored)->revision};
}

// The service offers no starter templates of its own.
http::HttpAnswer templates_answer(JsonValue library) {
  return wire::answer_as<generated::TemplatesResponse>(
      200, JsonValue::ordered({{"library", std::move(library)}, {"starters", JsonValue::array()}}));
}

}  // namespace

http::HttpAnswer get_templates(Services& services, Call& call) {
  if (!call.query.empty()) return refusal::validation_failed("query", "format");
  auto library = library_of(services, call.user_id);
  if (!library) return store_failed(services, library.error());
  return templates_answer(std::move(library->first));
}

http::HttpAnswer save_templates(Services& services, Call& call) {
  if (!call.query.empty()) return refusal::validation_failed("query", "format");
  auto request = wire::decode_request<generated::SaveTemplateLibraryRequest>(call.request.body);
  if (!request) return request.error();
  std::optional<http::HttpAnswer> refused;
  JsonValue saved;
  auto done = services.db.transaction<void>([&]() -> store::Stored<void> {
    auto held = library_of(services, call.user_id);
    if (!held) return std::unexpected(held.error());
    if (request->revision() != held->second) {
      refused = refusal::conflict("revisionMismatch");
      return {};
    }
    saved = request->canonical_json();
    const std::int64_t next = held->second + 1;
    wire::set_member(saved, "revision", JsonValue::integer(next));
    return store::documents::write(services.db, DocumentKind::templates, call.user_id,
                                   {protocol::json::canonical::serialize(saved), next});
  });
  if (!done) return store_failed(services, done.error());
  if (refused) return *refused;
  return templates_answer(std::move(saved));
}

http::HttpAnswer read_template_example(Services&, Call& call) {
  if (!call.query.empty()) return refusal::validation_failed("query", "format");
  auto request = wire::decode_request<generated::ReadTemplateExampleRequest>(call.request.body);
  if (!request) return request.error();
  return wire::answer_as<generated::TemplateExampleReading>(200, example_reading::read(request->text().text()));
}

}  // namespace velunor::service::api::handlers
