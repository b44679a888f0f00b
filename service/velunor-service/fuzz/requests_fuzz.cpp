// Any bytes as one request on a connection: read as the server reads it
// (its head first, bounded, then the body within the route's limit, only
// once the head is admitted) and answered by the control API over a real
// database with one signed-in user, whose bearer token an input names as
// "TOKEN". Every answer is an HTTP status with a JSON body or none.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_service.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/service/api/control_api.hpp"
#include "velunor/service/identity/device_proof.hpp"
#include "velunor/service/identity/sign_in.hpp"
#include "velunor/service/store/database.hpp"
#include "velunor/service/store/nonces.hpp"

namespace {

namespace bhttp = boost::beast::http;
using namespace velunor::service;

// Keeps the last code shown, for the sign-in made at start.
class KeptCode final : public identity::CodeDisplay {
 public:
  void show(std::string_view, std::string_view, std::string_view code, std::int64_t) override { code_ = code; }
  void withdraw(std::string_view) override {}
  std::string code_;
};

struct World {
  std::filesystem::path folder = fuzzing::data_folder("requests");
  store::Database db = store::Database::open(folder / "service.db").value();
  std::unique_ptr<store::NonceJournal> nonces =
      store::NonceJournal::open(folder / "nonces", identity::system_clock()(), 4096).value();
  std::shared_ptr<KeptCode> codes = std::make_shared<KeptCode>();
  identity::SignIn sign_in{db, identity::system_clock(), fuzzing::quiet_log(), codes};
  identity::DeviceProofCheck proofs{db, *nonces, identity::system_clock(), fuzzing::quiet_log()};
  api::PolicySource policy = api::PolicySource::floor();
  api::ControlApi api{
      api::Services{db, sign_in, proofs, identity::system_clock(), policy, fuzzing::quiet_log(), nullptr, nullptr}};
  std::string token;

  World() {
    const auto attempt = sign_in.request_code("fuzz@example.org");
    if (!attempt) fuzzing::fail("no sign-in attempt", "");
    auto signed_in = sign_in.verify(*attempt, codes->code_);
    if (!signed_in) fuzzing::fail("no sign-in", "");
    token = std::string(signed_in->access_token.view());
  }
};

World& world() {
  static World instance;
  return instance;
}

http::HttpRequest request_of(const bhttp::request<bhttp::string_body>& message) {
  http::HttpRequest request;
  const std::string target(message.target());
  const auto question = target.find('?');
  request.method = std::string(message.method_string());
  request.path = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);
  for (const auto& field : message) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    request.headers.push_back({std::move(name), velunor::protocol::Secret(std::string_view(field.value()))});
  }
  return request;
}

void check(const http::HttpAnswer& answer) {
  if (answer.status < 100 || answer.status > 599) fuzzing::fail("no such status", std::to_string(answer.status));
  if (!answer.body.empty() && !velunor::protocol::json::scanner::parse(answer.body)) {
    fuzzing::fail("an answer that is not JSON", answer.body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& at = world();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (auto named = bytes.find("TOKEN"); named != std::string::npos; named = bytes.find("TOKEN", named)) {
    bytes.replace(named, 5, at.token);
    named += at.token.size();
  }
  bhttp::request_parser<bhttp::string_body> parser;
  parser.header_limit(16 * 1024);
  parser.body_limit(boost::none);
  boost::beast::error_code error;
  std::size_t used = parser.put(boost::asio::buffer(bytes), error);
  if (error == bhttp::error::need_more) error = {};
  if (error || !parser.is_header_done()) return 0;
  const auto& head = parser.get();
  const auto path = std::string(head.target().substr(0, head.target().find('?')));
  const auto facts = at.api.facts(std::string(head.method_string()), path);
  if (facts.settled) {
    check(*facts.settled);
    return 0;
  }
  const auto declared = parser.content_length();
  if (declared && *declared > facts.body_limit) {
    check(at.api.too_large(facts.body_limit));
    return 0;
  }
  const bool has_body = declared ? *declared > 0 : parser.chunked();
  if (has_body) {
    const auto admission = at.api.admit(request_of(head));
    if (admission.refusal) {
      check(*admission.refusal);
      return 0;
    }
  }
  parser.body_limit(facts.body_limit);
  while (!error && !parser.is_done() && used < bytes.size()) {
    used += parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), error);
  }
  if (!parser.is_done()) parser.put_eof(error);
  if (error || !parser.is_done()) return 0;
  auto request = request_of(parser.get());
  request.body = std::move(parser.get().body());
  check(at.api.answer(request));
  return 0;
}
