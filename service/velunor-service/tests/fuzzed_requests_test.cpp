// Every control operation sent bodies, queries and path parameters that a
// fuzzer made from valid requests, the wire fuzzers' dictionary and their
// corpora, each signed as a real device signs it: the service answers every
// one with one of the protocol's statuses and never fails inside. Twenty
// requests per operation keep the cost small; VELUNOR_FUZZ_REQUESTS=10000
// is the long run by hand, with VELUNOR_FUZZ_CORPUS naming corpus folders
// (separated by ":") and VELUNOR_FUZZ_SEED another seed.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdlib>
#include <future>
#include <iostream>
#include <map>
#include <sstream>

#include "support/dictation_trace_samples.hpp"
#include "support/reliability_samples.hpp"
#include "support/request_mutator.hpp"
#include "support/service_fixture.hpp"
#include "support/test_keyboard_key.hpp"

namespace velunor::service::testing {
namespace {

using client::operations::ControlOperation;
using protocol::runtime::NativeText;

// The statuses of every request sent through it; 0 for one that got no
// answer.
class StatusCounting final : public client::http::HttpTransport {
 public:
  explicit StatusCounting(std::shared_ptr<const client::http::HttpTransport> inner) : inner_(std::move(inner)) {}
  asio::awaitable<client::http::SendResult> send(client::SignedRequest request) const override {
    auto result = co_await inner_->send(std::move(request));
    count(result);
    co_return result;
  }
  asio::awaitable<client::http::SendResult> send_observed(
      client::SignedRequest request, std::shared_ptr<client::http::CorrelationCell> cell) const override {
    auto result = co_await inner_->send_observed(std::move(request), std::move(cell));
    count(result);
    co_return result;
  }
  std::map<int, int> statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
  }

 private:
  void count(const client::http::SendResult& result) const {
    std::lock_guard lock(mutex_);
    ++statuses_[result ? result->status : 0];
  }
  std::shared_ptr<const client::http::HttpTransport> inner_;
  mutable std::mutex mutex_;
  mutable std::map<int, int> statuses_;
};

// What one operation is fuzzed from: valid bodies, the query it is usually
// sent with, and valid values of its path parameter.
struct Seeds {
  std::vector<std::string> bodies;
  client::control::OwnedQuery query;
  std::vector<std::string> path_values;
};

std::vector<std::filesystem::path> corpus_folders() {
  std::vector<std::filesystem::path> out;
  const char* listed = std::getenv("VELUNOR_FUZZ_CORPUS");
  std::stringstream folders(listed != nullptr ? listed : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty()) out.emplace_back(folder);
  }
  return out;
}

class FuzzedRequestTest : public ServiceFixture {
 protected:
  // The operation's seeds, with what they name made for `member` first.
  Seeds seeds_for(ControlOperation operation, Member& member) {
    namespace generated = protocol::generated;
    const auto created_entry = [&] {
      auto request = *generated::CreateRawDictionaryEntryRequest::make(
          *generated::RawDictionaryPhrase::make(NativeText::from_text("Kubernetes")), std::nullopt);
      auto entry = run(*runtime_, member.client->create_raw_dictionary_entry(request));
      return entry ? entry->entry_id().text() : std::string();
    };
    const auto created_snippet = [&] {
      auto snippet = run(*runtime_, member.client->create_raw_snippet(generated::CreateRawSnippetRequest(
                                        *generated::RawDictionaryPhrase::make(NativeText::from_text("sig")),
                                        *generated::RawSnippetExpansion::make(NativeText::from_text("Kind regards")))));
      return snippet ? snippet->snippet_id().text() : std::string();
    };
    const client::control::OwnedQuery policy = {{"contract", "api-policy-1"}};
    const client::control::OwnedQuery platform = {{"contract", "api-policy-2"}};
    switch (operation) {
      case ControlOperation::enrollDevice: {
        const auto enrolment = member.transport->last();
        return {{enrolment ? std::string(enrolment->body.view()) : "{}"}, {}, {}};
      }
      case ControlOperation::revokeDevice:
        return {{}, {}, {enrolled(member_email_).device_id}};
      case ControlOperation::getBootstrap:
        return {
            {},
            {{"contract", "api-policy-2"}, {"agentVersion", "1.2.3"}, {"platform", "macos"}, {"protocolVersion", "1"}},
            {}};
      case ControlOperation::updatePreferences:
        return {{R"({"revision":0,"changes":{"contextEnabled":false}})", R"({"revision":0,"locale":"en-GB"})"},
                platform,
                {}};
      case ControlOperation::applyPreferenceIntent:
        return {{R"({"revision":0,"command":{"kind":"setDefaultStyle","style":"concise"}})",
                 R"({"revision":0,"command":{"kind":"setAppOverride","application":{"platform":"macos",)"
                 R"("bundleId":"org.example.Mail"},"contextEnabled":true}})"},
                platform,
                {}};
      case ControlOperation::listDictionary:
      case ControlOperation::listSnippets:
        return {{}, {{"limit", "2"}, {"q", "ku"}}, {}};
      case ControlOperation::createDictionaryEntry:
        return {{R"({"phrase":"Velunor"})"}, policy, {}};
      case ControlOperation::updateDictionaryEntry:
        return {{R"({"weight":3})"}, policy, {created_entry()}};
      case ControlOperation::deleteDictionaryEntry:
        return {{}, {}, {created_entry()}};
      case ControlOperation::createSnippet:
        return {{R"({"trigger":"addr","expansion":"1 Main Street"})"}, policy, {}};
      case ControlOperation::updateSnippet:
        return {{R"({"expansion":"Best"})"}, policy, {created_snippet()}};
      case ControlOperation::deleteSnippet:
        return {{}, {}, {created_snippet()}};
      case ControlOperation::getUsageSummary:
      case ControlOperation::getAccountDeletion:
        return {{}, policy, {}};
      case ControlOperation::submitProblemReport:
        return {{R"({"description":"It stopped","diagnostics":{"appVersion":"1.2.3","buildNumber":42,)"
                 R"("protocolVersion":1,"agentVersion":"1.2.3","osVersion":"12"}})"},
                {},
                {}};
      case ControlOperation::requestAccountDeletion: {
        auto target = client::control::ControlClient::target(ControlOperation::getBootstrap);
        auto bootstrap = run(*runtime_, member.client->perform(ControlOperation::getBootstrap, *target, {}));
        const auto at = bootstrap ? bootstrap->find("\"previewToken\":\"") : std::string::npos;
        const auto token = at != std::string::npos ? bootstrap->substr(at + 16, 64) : std::string(64, '0');
        return {{R"({"previewToken":")" + token + "\"}", "{}"}, policy, {}};
      }
      case ControlOperation::submitReliabilityEvents:
        return {{R"({"events":[)" + client::reliability_samples::attempt() + "]}"}, {}, {}};
      case ControlOperation::saveTemplates:
        return {{R"({"revision":0,"templates":[],"learned":[],"switches":[]})"}, {}, {}};
      case ControlOperation::readTemplateExample:
        return {{R"({"text":"Hi Sam,\n\nPlan:\n- book the room\n1. call\n\nBest,\nAlex\n+1 555 0100"})"}, {}, {}};
      case ControlOperation::submitDictationTraces:
        return {{R"({"traces":[)" + client::dictation_trace_samples::trace_text(1, {16}, {}) + "]}"}, {}, {}};
      case ControlOperation::registerKeyboardKey:
        return {
            {R"({"publicKey":")" + protocol::json::canonical::base64url_encode(*keyboard_key_->public_key()) + "\"}"},
            {},
            {}};
      default:
        return {{}, {}, {}};
    }
  }

  // A query: the usual one, none, or pairs of keys and values the service
  // knows, in other combinations.
  client::control::OwnedQuery query_from(RequestMutator& mutator, const Seeds& seeds) {
    static const std::vector<std::string_view> keys = {
        "contract",           "limit",   "cursor", "q", "agentVersion", "platform", "protocolVersion",
        "writingTonePresets", "version", "x"};
    static const std::vector<std::string> values = {"api-policy-1",
                                                    "api-policy-2",
                                                    "api-policy-9",
                                                    "",
                                                    "0",
                                                    "-1",
                                                    "201",
                                                    "99999999999999999999",
                                                    "1.2.3",
                                                    "macos",
                                                    "ios",
                                                    "A_-",
                                                    std::string(300, 'c'),
                                                    "\xff",
                                                    "%00",
                                                    "1"};
    switch (mutator.below(3)) {
      case 0:
        return seeds.query;
      case 1:
        return {};
      default: {
        client::control::OwnedQuery query;
        for (std::size_t n = 1 + mutator.below(4); n > 0; --n) {
          query.emplace_back(mutator.pick(keys), mutator.pick(values));
        }
        return query;
      }
    }
  }

  std::string path_value_from(RequestMutator& mutator, const Seeds& seeds) {
    static const std::vector<std::string> odd = {"00000000-0000-4000-8000-000000000000",
                                                 "0F8E6D2C-1B4A-4C3D-9E8F-7A6B5C4D3E2F",
                                                 "x",
                                                 "..",
                                                 "%2F",
                                                 "a b",
                                                 std::string(300, '0'),
                                                 "\xc3\x28"};
    if (!seeds.path_values.empty() && mutator.below(2) == 0) return mutator.pick(seeds.path_values);
    return mutator.pick(odd);
  }

  std::string member_email_;
  std::shared_ptr<client::testing::TestKeyboardKey> keyboard_key_ =
      std::make_shared<client::testing::TestKeyboardKey>();
};

TEST_F(FuzzedRequestTest, NoFuzzedRequestMakesTheServiceFail) {
  const int requests = count_from_environment("VELUNOR_FUZZ_REQUESTS", 20);
  const auto seed = static_cast<std::uint64_t>(count_from_environment("VELUNOR_FUZZ_SEED", 1));
  const auto tokens = RequestMutator::dictionary(VELUNOR_JSON_DICTIONARY);
  const auto corpus = RequestMutator::corpus_of(corpus_folders());
  ASSERT_FALSE(tokens.empty());
  constexpr int kAtOnce = 4;
  std::map<int, int> all;
  for (const auto operation : client::operations::kControlOperations) {
    const std::string name(client::operations::wire_name(operation));
    SCOPED_TRACE(name);
    // Each operation on an account of its own, so that what one does (a
    // deletion asked for, a device revoked) leaves the others as they were.
    member_email_ = name + "@example.org";
    Member member = enrolled(member_email_);
    const Seeds seeds = seeds_for(operation, member);
    auto counting = std::make_shared<StatusCounting>(transport_);
    auto client = client_with(member.access_token, member.keys, counting);
    const auto route = client::operations::route(operation);
    const auto colon = route.path.find(':');
    const std::string parameter = colon == std::string::npos
                                      ? std::string()
                                      : route.path.substr(colon + 1, route.path.find('/', colon) - colon - 1);
    const bool keyboard = operation == ControlOperation::registerKeyboardKey;
    // The senders' coroutine lives in this frame until every one of them
    // has ended.
    const auto send_some = [&](int sender) -> asio::awaitable<void> {
      RequestMutator mutator(seed * 1000003 + static_cast<std::uint64_t>(operation) * 131 + sender, tokens, corpus);
      for (int n = sender; n < requests; n += kAtOnce) {
        const std::string body = mutator.body(seeds.bodies);
        auto query = query_from(mutator, seeds);
        const std::string path_value = path_value_from(mutator, seeds);
        std::vector<client::http::endpoint_target::PathParameter> parameters;
        if (!parameter.empty()) parameters.emplace_back(parameter, path_value);
        auto target = client::control::ControlClient::target(operation, query, parameters);
        // A query or parameter the target builder itself refuses is sent
        // without that query, then with the seed's parameter instead.
        if (!target) {
          target = client::control::ControlClient::target(operation, client::control::OwnedQuery{}, parameters);
        }
        if (!target && !parameter.empty() && !seeds.path_values.empty()) {
          parameters = {{parameter, seeds.path_values.front()}};
          target = client::control::ControlClient::target(operation, client::control::OwnedQuery{}, parameters);
        }
        if (!target) target = client::control::ControlClient::target(operation);
        if (!target) continue;
        if (keyboard && mutator.below(2) == 0) {
          co_await client.perform_as(operation, *target, body, client::control::never, nullptr,
                                     client::control::ControlSigning::device_with_keyboard_possession(keyboard_key_));
        } else {
          co_await client.perform(operation, *target, body);
        }
      }
    };
    std::vector<std::future<void>> senders;
    for (int sender = 0; sender < kAtOnce; ++sender) {
      senders.push_back(asio::co_spawn(runtime_->handle().executor(), send_some(sender), asio::use_future));
    }
    for (auto& sender : senders) sender.get();
    const auto statuses = counting->statuses();
    std::string shown;
    int sent = 0;
    for (const auto& [status, count] : statuses) {
      shown += " " + std::to_string(status) + ":" + std::to_string(count);
      sent += count;
      all[status] += count;
    }
    std::cout << name << ": " << sent << " sent," << shown << std::endl;
    EXPECT_FALSE(statuses.contains(500)) << shown;
    EXPECT_FALSE(statuses.contains(0)) << shown;
  }
  std::string shown;
  for (const auto& [status, count] : all) shown += " " + std::to_string(status) + ":" + std::to_string(count);
  std::cout << "all operations:" << shown << "\n";
  for (const auto& line : log_.lines()) EXPECT_FALSE(line.starts_with("error:")) << line;
  // The service still answers.
  Member after = enrolled("after@example.org");
  EXPECT_EQ(refusal_of(run(*runtime_, after.client->bootstrap())), "accepted");
}

}  // namespace
}  // namespace velunor::service::testing
