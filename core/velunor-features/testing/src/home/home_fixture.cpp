#include "velunor/features/testing/home/home_fixture.hpp"

#include <algorithm>
#include <expected>
#include <type_traits>

#include "velunor/features/home/state.hpp"

namespace velunor::features::home {

namespace {

using fixture::Read;
using fixture::refused;
using protocol::generated::UsageSummaryResponse;
using ReadToken = HomeFixture::ReadToken;

Read<std::vector<fixture::Named<UsageSummaryResponse>>> summaries_of(const fixture::JsonObject& members) {
  std::vector<fixture::Named<UsageSummaryResponse>> table;
  for (const auto& member : members) {
    auto summary = fixture::with(member.value, "value", fixture::decoded<UsageSummaryResponse>);
    if (!summary) return refused();
    table.push_back({member.key_units, std::move(*summary)});
  }
  return table;
}

// One token of a showing, with its table reference resolved.
Read<ReadToken> token_of(const fixture::JsonValue& value, const HomeFixture& fixture) {
  static constexpr std::u16string_view summary = u"summary:";
  auto units = fixture::string_units(value);
  if (!units) return refused();
  const std::u16string_view text = *units;
  if (text.starts_with(summary)) {
    const auto at = fixture::find<UsageSummaryResponse>(fixture.summaries, text.substr(summary.size()));
    if (!at) return refused();
    return ReadToken{ReadToken::Summary{fixture.summaries[*at].value}};
  }
  const auto answer = fixture::scripted_answer(text);
  if (!answer) return refused();
  return std::visit(
      [&](const auto& scripted) -> Read<ReadToken> {
        using A = std::decay_t<decltype(scripted)>;
        if constexpr (std::is_same_v<A, fixture::ScriptedAnswer::Hold>) {
          return ReadToken{ReadToken::Hold{}};
        } else if constexpr (std::is_same_v<A, fixture::ScriptedAnswer::TransportUnavailable>) {
          return ReadToken{ReadToken::TransportUnavailable{}};
        } else {
          const auto at = fixture::find<HomeFixture::FailedResponse>(fixture.failures, scripted.name);
          if (!at) return refused();
          return ReadToken{ReadToken::Failure{fixture.failures[*at].value.body}};
        }
      },
      answer->value);
}

Read<std::optional<context::HoldKey>> key_of(const fixture::JsonValue& value) {
  if (value.is_null()) return std::nullopt;
  auto name = fixture::text(value);
  if (!name) return refused();
  const auto key = context::from_raw(*name);
  if (!key) return refused();
  return key;
}

Read<HomeFixture::HomeCase> case_of(const fixture::JsonValue& value, const HomeFixture& fixture) {
  HomeFixture::HomeCase home_case;
  auto available = fixture::with(value, "available", fixture::flag);
  if (!available) return refused();
  home_case.available = *available;
  auto key = fixture::with(value, "key", key_of);
  if (!key) return refused();
  home_case.key = *key;
  auto reads = fixture::with(value, "reads", fixture::array);
  if (!reads) return refused();
  for (const auto& showing : **reads) {
    auto tokens = fixture::array(showing);
    if (!tokens) return refused();
    std::vector<ReadToken> answers;
    for (const auto& token : **tokens) {
      auto answer = token_of(token, fixture);
      if (!answer) return refused();
      answers.push_back(std::move(*answer));
    }
    home_case.reads.push_back(std::move(answers));
  }
  for (auto [name, into] :
       {std::pair{"id", &home_case.id}, std::pair{"state", &home_case.state}, std::pair{"status", &home_case.status}}) {
    auto text = fixture::with(value, name, fixture::text);
    if (!text) return refused();
    *into = std::move(*text);
  }
  return home_case;
}

// The usage source's snapshot as the pane reads it, stored at the
// document's now.
std::optional<CachedUsage> snapshot_of(const std::optional<UsageSummaryResponse>& remembered, std::int64_t now) {
  if (!remembered) return std::nullopt;
  return CachedUsage{*remembered, now, {}, std::nullopt};
}

}  // namespace

Read<HomeFixture> HomeFixture::parse(std::string_view text) {
  auto document = fixture::scan(text);
  if (!document) return refused();
  HomeFixture fixture;
  auto now = fixture::with(*document, "nowEpochMs", fixture::integer);
  if (!now) return refused();
  fixture.now = *now;
  auto summaries_table = fixture::with(*document, "summaries", fixture::object);
  if (!summaries_table) return refused();
  auto summaries = summaries_of(**summaries_table);
  if (!summaries) return refused();
  fixture.summaries = std::move(*summaries);
  auto failures_table = fixture::with(*document, "failures", fixture::object);
  if (!failures_table) return refused();
  auto failures = fixture::failures(**failures_table);
  if (!failures) return refused();
  fixture.failures = std::move(*failures);
  auto cases = fixture::with(*document, "cases", fixture::array);
  if (!cases) return refused();
  for (const auto& element : **cases) {
    auto home_case = case_of(element, fixture);
    if (!home_case) return refused();
    fixture.cases.push_back(std::move(*home_case));
  }
  return fixture;
}

HomeModel HomeFixture::drive(const HomeCase& home_case, HomeFacts facts) const {
  facts.hold_key = home_case.key;
  HomeModel model(home_case.available, now);
  // What the usage source's snapshot cache would hold: every summary a read
  // answered, until a failure after which the cache erases itself.
  std::optional<UsageSummaryResponse> remembered;
  for (const auto& showing : home_case.reads) {
    const auto effects = model.reduce(HomeInput{HomeInput::Intent{now, HomeIntent::shown}}, facts);
    for (const auto& effect : effects) {
      const auto* read = std::get_if<HomeEffect::ReadUsage>(&effect.value);
      if (read == nullptr) continue;
      model.reduce(HomeInput{HomeInput::Cached{snapshot_of(remembered, now), read->read}}, facts);
      const bool held = std::ranges::any_of(
          showing, [](const ReadToken& token) { return std::holds_alternative<ReadToken::Hold>(token.value); });
      if (held) continue;
      std::expected<UsageSummaryResponse, client::error::ClientError> result =
          std::unexpected(fixture::transport_unavailable());
      if (!showing.empty()) {
        const auto& last = showing.back().value;
        if (const auto* summary = std::get_if<ReadToken::Summary>(&last)) {
          result = summary->summary;
          remembered = summary->summary;
        } else if (const auto* failure = std::get_if<ReadToken::Failure>(&last)) {
          result = std::unexpected(client::error::ClientError::api(failure->body));
          if (fixture::erases_snapshot(result.error())) remembered.reset();
        }
      }
      model.reduce(HomeInput{HomeInput::Read{std::move(result), snapshot_of(remembered, now), read->read}}, facts);
    }
  }
  return model;
}

std::vector<std::pair<std::string, generated::HomeState>> HomeFixture::catalogue_on(ports::Formatter& formatter,
                                                                                    const context::AppContext& context,
                                                                                    bool phone) const {
  const HomeFacts facts{context.links().manage_account.has_value(), phone, std::nullopt};
  std::vector<std::pair<std::string, generated::HomeState>> entries;
  for (const auto& home_case : cases) {
    auto model = drive(home_case, facts);
    HomeFacts shown = facts;
    shown.hold_key = home_case.key;
    entries.emplace_back(home_case.id, state::of(model, shown, formatter));
    if (phone && home_case.id == "first-week") {
      model.reduce(HomeInput{HomeInput::FullAccess{true}}, shown);
      entries.emplace_back("first-week-full-access-off", state::of(model, shown, formatter));
    }
  }
  return entries;
}

}  // namespace velunor::features::home
