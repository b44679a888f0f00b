#include "velunor/features/testing/snippets/snippets_fixture.hpp"

#include <boost/asio/awaitable.hpp>

#include "lists/list_answers.hpp"
#include "lists/list_sources.hpp"
#include "lists/list_verbs.hpp"
#include "velunor/features/snippets/snippets_state.hpp"
#include "velunor/protocol/text/measures.hpp"

namespace velunor::features::snippets {

namespace {

using client::operations::ControlOperation;
using fixture::refused;
using fixture::StepTakes;
using Intent = generated::SnippetsIntent;
using Verb = fixture::StepVerb<Intent>;
using list_verbs::plain;

const std::vector<fixture::Token<Verb>> kVerbs = list_verbs::verbs<Intent>({
    {u"typeTrigger",
     {StepTakes::text, [](std::string text) { return Intent{Intent::triggerChanged{std::move(text)}}; }}},
    {u"typeText",
     {StepTakes::text, [](std::string text) { return Intent{Intent::expansionChanged{std::move(text)}}; }}},
    {u"close", plain<Intent, Intent::close>()},
    {u"discard", plain<Intent, Intent::discard>()},
    {u"keepEditing", plain<Intent, Intent::keepEditing>()},
});

const fixture::Token<bool> kLayouts[] = {{u"split", false}, {u"sheet", true}};

fixture::Read<SnippetsFixture::SnippetsCase> case_of(const fixture::JsonValue& value,
                                                     const SnippetsFixture::Tables& tables) {
  auto shared = fixture::library_case(value, tables, std::span<const fixture::Token<Verb>>(kVerbs), "snippet");
  if (!shared) return refused();
  SnippetsFixture::SnippetsCase read;
  static_cast<fixture::LibraryCase<Intent>&>(read) = std::move(*shared);
  if (const fixture::JsonValue* layout = value.get("layout")) {
    auto name = fixture::string_units(*layout);
    if (!name) return refused();
    auto sheet = fixture::token(*name, kLayouts);
    if (!sheet) return refused();
    read.sheet = *sheet;
  }
  for (auto [name, into] : {std::pair{"editor", &read.editor}, std::pair{"deletion", &read.deletion},
                            std::pair{"discard", &read.discard}}) {
    auto text = fixture::optional_text(value, name);
    if (!text) return refused();
    *into = std::move(*text);
  }
  return read;
}

// The input that answers `effect`, filled as the live pane fills it.
std::optional<SnippetsInput> answer(const SnippetsFixture::Scripted* source, SnippetsEffect effect) {
  return list_answers::answer<SnippetsInput>(source, std::move(effect), [&](auto call) -> std::optional<SnippetsInput> {
    using C = std::decay_t<decltype(call)>;
    if constexpr (std::is_same_v<C, SnippetsCall::Create>) {
      auto result = fixture::polled(source->create(std::move(call.typed_trigger), std::move(call.typed_expansion)));
      if (!result) return std::nullopt;
      return SnippetsInput{
          SnippetsInput::Created{std::move(call.trigger), std::move(call.expansion), std::move(*result), call.form}};
    } else if constexpr (std::is_same_v<C, SnippetsCall::Update>) {
      auto result =
          fixture::polled(source->update(call.snippet, std::move(call.new_trigger), std::move(call.new_expansion)));
      if (!result) return std::nullopt;
      return SnippetsInput{SnippetsInput::Updated{std::move(call.snippet), std::move(call.trigger),
                                                  std::move(call.expansion), std::move(*result), call.form}};
    } else if constexpr (std::is_same_v<C, SnippetsCall::Lookup>) {
      auto result = fixture::polled(source->lookup({call.trigger, call.expansion}, std::move(call.excluded)));
      if (!result) return std::nullopt;
      return SnippetsInput{SnippetsInput::LookedUp{std::move(*result), std::move(call.trigger),
                                                   std::move(call.expansion), call.form, call.reason}};
    } else {
      static_assert(std::is_same_v<C, SnippetsCall::Delete>);
      auto result = fixture::polled(source->remove(call.snippet));
      if (!result) return std::nullopt;
      return SnippetsInput{SnippetsInput::Deleted{std::move(call.snippet), std::move(*result)}};
    }
  });
}

}  // namespace

boost::asio::awaitable<Answer<SnippetListing>> SnippetsFixture::Scripted::listing(std::optional<std::string>,
                                                                                  std::uint64_t) const {
  return list_sources::listing<SnippetListing>(script_, ControlOperation::listSnippets);
}

boost::asio::awaitable<Answer<std::int64_t>> SnippetsFixture::Scripted::count() const {
  return list_sources::count(script_, ControlOperation::listSnippets);
}

boost::asio::awaitable<Answer<Snippet>> SnippetsFixture::Scripted::create(std::string, std::string) const {
  auto answering = fixture::answered(script_.item(ControlOperation::createSnippet));
  co_return co_await std::move(answering);
}

boost::asio::awaitable<Answer<Snippet>> SnippetsFixture::Scripted::update(Snippet, std::optional<std::string>,
                                                                          std::optional<std::string>) const {
  auto answering = fixture::answered(script_.item(ControlOperation::updateSnippet));
  co_return co_await std::move(answering);
}

boost::asio::awaitable<Answer<void>> SnippetsFixture::Scripted::remove(Snippet) const {
  return list_sources::removed(script_, ControlOperation::deleteSnippet);
}

boost::asio::awaitable<Answer<SnippetMatch>> SnippetsFixture::Scripted::lookup(
    client::snippets::CheckedSnippet checked, std::optional<SnippetId> excluded) const {
  const std::string normalized = protocol::text::normalize_phrase(checked.first.text());
  auto answering = fixture::answered(
      fixture::mapped(script_.walk(ControlOperation::listSnippets), [&](fixture::Gathered<Snippet> gathered) {
        for (auto& snippet : gathered.items) {
          if (excluded && snippet.snippet_id() == *excluded) continue;
          if (snippet.normalized_trigger().text() != normalized) continue;
          const bool same = snippet.trigger() == checked.first && snippet.expansion() == checked.second;
          return SnippetMatch{same ? SnippetMatch::Kind::Same : SnippetMatch::Kind::Differs, std::move(snippet)};
        }
        return SnippetMatch{};
      }));
  co_return co_await std::move(answering);
}

async::watch::Receiver<std::optional<bool>> SnippetsFixture::Scripted::offered() const {
  return async::watch::channel<std::optional<bool>>(std::nullopt).second;
}

void SnippetsFixture::Scripted::write_debug(std::ostream& out) const { out << "SnippetsFixture::Scripted"; }

fixture::Read<SnippetsFixture> SnippetsFixture::parse(std::string_view text) {
  return fixture::library_document<SnippetsFixture>(text, "snippets", case_of);
}

SnippetsModel SnippetsFixture::drive(const SnippetsCase& snippets_case, bool manage_account) const {
  SnippetsModel model(snippets_case.available, manage_account, snippets_case.limit(), snippets_case.sheet);
  Scripted scripted(tables);
  fixture::run_steps<SnippetsInput>(model, scripted, snippets_case, answer);
  return model;
}

std::vector<std::pair<std::string, generated::SnippetsState>> SnippetsFixture::catalogue(
    ports::Formatter& formatter, const context::AppContext& context) const {
  return list_sources::catalogue<generated::SnippetsState>(
      *this, context, [&](const SnippetsModel& model, const SnippetsCase& snippets_case) {
        return state::on(model, formatter, snippets_case.sheet);
      });
}

}  // namespace velunor::features::snippets
