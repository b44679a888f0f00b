#include "velunor/features/testing/dictionary/dictionary_fixture.hpp"

#include <boost/asio/awaitable.hpp>

#include "lists/list_answers.hpp"
#include "lists/list_sources.hpp"
#include "lists/list_verbs.hpp"
#include "velunor/client/dictionary/dictionary_reconciliation.hpp"
#include "velunor/features/dictionary/dictionary_state.hpp"

namespace velunor::features::dictionary {

namespace {

using client::dictionary::DictionaryReconciliation;
using client::operations::ControlOperation;
using fixture::refused;
using fixture::StepTakes;
using Intent = generated::DictionaryIntent;
using Verb = fixture::StepVerb<Intent>;

const std::vector<fixture::Token<Verb>> kVerbs = list_verbs::verbs<Intent>({
    {u"type", {StepTakes::text, [](std::string text) { return Intent{Intent::editorTextChanged{std::move(text)}}; }}},
});

fixture::Read<DictionaryFixture::DictionaryCase> case_of(const fixture::JsonValue& value,
                                                         const DictionaryFixture::Tables& tables) {
  auto shared = fixture::library_case(value, tables, std::span<const fixture::Token<Verb>>(kVerbs), "entry");
  if (!shared) return refused();
  DictionaryFixture::DictionaryCase read;
  static_cast<fixture::LibraryCase<Intent>&>(read) = std::move(*shared);
  auto sheet = fixture::optional_text(value, "sheet");
  if (!sheet) return refused();
  read.sheet = std::move(*sheet);
  auto deletion = fixture::optional_text(value, "deletion");
  if (!deletion) return refused();
  read.deletion = std::move(*deletion);
  return read;
}

// The input that answers `effect`, filled as the live pane fills it.
std::optional<DictionaryInput> answer(const DictionaryFixture::Scripted* source, DictionaryEffect effect) {
  return list_answers::answer<DictionaryInput>(
      source, std::move(effect), [&](auto call) -> std::optional<DictionaryInput> {
        using C = std::decay_t<decltype(call)>;
        if constexpr (std::is_same_v<C, DictionaryCall::Create>) {
          auto result = fixture::polled(source->create(std::move(call.text)));
          if (!result) return std::nullopt;
          return DictionaryInput{DictionaryInput::Created{std::move(call.phrase), std::move(*result), call.sheet}};
        } else if constexpr (std::is_same_v<C, DictionaryCall::Rename>) {
          auto result = fixture::polled(source->rename(call.entry, std::move(call.text)));
          if (!result) return std::nullopt;
          return DictionaryInput{
              DictionaryInput::Renamed{std::move(call.entry), std::move(call.phrase), std::move(*result), call.sheet}};
        } else if constexpr (std::is_same_v<C, DictionaryCall::Lookup>) {
          auto result = fixture::polled(source->lookup(call.phrase, std::move(call.excluded)));
          if (!result) return std::nullopt;
          return DictionaryInput{DictionaryInput::LookedUp{std::move(*result), call.sheet, call.reason}};
        } else {
          static_assert(std::is_same_v<C, DictionaryCall::Delete>);
          auto result = fixture::polled(source->remove(call.entry));
          if (!result) return std::nullopt;
          return DictionaryInput{DictionaryInput::Deleted{std::move(call.entry), std::move(*result)}};
        }
      });
}

}  // namespace

boost::asio::awaitable<Answer<DictionaryListing>> DictionaryFixture::Scripted::listing(std::optional<std::string>,
                                                                                       std::uint64_t) const {
  return list_sources::listing<DictionaryListing>(script_, ControlOperation::listDictionary);
}

boost::asio::awaitable<Answer<std::int64_t>> DictionaryFixture::Scripted::count() const {
  return list_sources::count(script_, ControlOperation::listDictionary);
}

boost::asio::awaitable<Answer<Entry>> DictionaryFixture::Scripted::create(std::string) const {
  auto answering = fixture::answered(script_.item(ControlOperation::createDictionaryEntry));
  co_return co_await std::move(answering);
}

boost::asio::awaitable<Answer<Entry>> DictionaryFixture::Scripted::rename(Entry, std::string) const {
  auto answering = fixture::answered(script_.item(ControlOperation::updateDictionaryEntry));
  co_return co_await std::move(answering);
}

boost::asio::awaitable<Answer<void>> DictionaryFixture::Scripted::remove(Entry) const {
  return list_sources::removed(script_, ControlOperation::deleteDictionaryEntry);
}

boost::asio::awaitable<Answer<DictionaryMatch>> DictionaryFixture::Scripted::lookup(
    Phrase phrase, std::optional<EntryId> excluded) const {
  const auto reconciliation = DictionaryReconciliation::make(phrase.value());
  auto answering = fixture::answered(
      fixture::mapped(script_.walk(ControlOperation::listDictionary), [&](fixture::Gathered<Entry> gathered) {
        for (const auto& entry : gathered.items) {
          if (excluded && entry.entry_id() == *excluded) continue;
          if (entry.normalized_form().text() == reconciliation.normalized) return reconciliation.match_entry(entry);
        }
        return DictionaryMatch{};
      }));
  co_return co_await std::move(answering);
}

void DictionaryFixture::Scripted::write_debug(std::ostream& out) const { out << "DictionaryFixture::Scripted"; }

fixture::Read<DictionaryFixture> DictionaryFixture::parse(std::string_view text) {
  return fixture::library_document<DictionaryFixture>(text, "entries", case_of);
}

DictionaryModel DictionaryFixture::drive(const DictionaryCase& dictionary_case, bool manage_account) const {
  DictionaryModel model(dictionary_case.available, manage_account, dictionary_case.limit());
  Scripted scripted(tables);
  fixture::run_steps<DictionaryInput>(model, scripted, dictionary_case, answer);
  return model;
}

std::vector<std::pair<std::string, generated::DictionaryState>> DictionaryFixture::catalogue(
    ports::Formatter& formatter, const context::AppContext& context) const {
  return list_sources::catalogue<generated::DictionaryState>(
      *this, context,
      [&](const DictionaryModel& model, const DictionaryCase&) { return state::on(model, formatter, false); });
}

}  // namespace velunor::features::dictionary
