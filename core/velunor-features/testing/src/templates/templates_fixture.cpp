#include "velunor/features/testing/templates/templates_fixture.hpp"

#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <cstdint>
#include <span>

#include "velunor/client/error/revision_conflict.hpp"
#include "velunor/features/templates/templates_state.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::features::templates {

namespace {

using client::operations::ControlOperation;
using fixture::JsonValue;
using fixture::Read;
using fixture::refused;
using Intent = generated::TemplatesIntent;
using Body = TemplatesFixture::Body;
using Step = TemplatesFixture::Step;
using Token = TemplatesFixture::Token;

// What a verb reads from its step besides "do" and "answers".
using VerbReader = Read<Step> (*)(const JsonValue&);

template <class I>
Read<Step> plain(const JsonValue&) {
  return Step{Intent{I{}}, {}, {}};
}

// The intent `make` builds from the step's required member `name`, read
// by `read`.
template <class Reader, class Make>
Read<Step> taking(const JsonValue& step, std::string_view name, Reader read, Make make) {
  auto value = fixture::with(step, name, read);
  if (!value) return refused();
  return Step{Intent{make(std::move(*value))}, {}, {}};
}

Read<std::uint8_t> index(const JsonValue& value) { return fixture::integer_in<std::uint8_t>(value); }

template <class I>
Read<Step> indexed(const JsonValue& step) {
  return taking(step, "index", index, [](std::uint8_t at) { return I{at}; });
}

template <class I>
Read<Step> texted(const JsonValue& step) {
  return taking(step, "text", fixture::text, [](std::string text) { return I{std::move(text)}; });
}

template <class I>
Read<Step> on_template(const JsonValue& step) {
  return taking(step, "template", fixture::text, [](std::string id) { return I{std::move(id)}; });
}

Read<Step> undo(const JsonValue& step) {
  auto template_id = fixture::with(step, "template", fixture::text);
  auto app = fixture::with(step, "app", fixture::text);
  if (!template_id || !app) return refused();
  return Step{Intent{Intent::undoRule{std::move(*template_id), std::move(*app)}}, {}, {}};
}

Read<Step> edit_heading(const JsonValue& step) {
  auto at = fixture::with(step, "index", index);
  auto text = fixture::with(step, "text", fixture::text);
  if (!at || !text) return refused();
  return Step{Intent{Intent::editHeading{*at, std::move(*text)}}, {}, {}};
}

// The application is not part of the intent: it is what the chooser answers.
Read<Step> add_app(const JsonValue& step) {
  auto app = fixture::optional_text(step, "app");
  if (!app) return refused();
  return Step{Intent{Intent::addApp{}}, {}, std::move(*app)};
}

const fixture::Token<VerbReader> kVerbs[] = {
    {u"appear", plain<Intent::appeared>},
    {u"tryAgain", plain<Intent::tryAgain>},
    {u"adopt",
     [](const JsonValue& step) {
       return taking(step, "starter", fixture::decoded<wire::StarterId>,
                     [](wire::StarterId starter) { return Intent::adoptStarter{starter}; });
     }},
    {u"edit", on_template<Intent::edit>},
    {u"delete", on_template<Intent::delete_>},
    {u"confirmDelete", plain<Intent::confirmDelete>},
    {u"cancelDelete", plain<Intent::cancelDelete>},
    {u"undo", undo},
    {u"newFromExample", plain<Intent::newFromExample>},
    {u"exampleText", texted<Intent::exampleText>},
    {u"readExample", plain<Intent::readExample>},
    {u"toggleTrait",
     [](const JsonValue& step) {
       return taking(step, "trait", fixture::decoded<wire::TemplateTrait>,
                     [](wire::TemplateTrait trait) { return Intent::toggleTrait{trait}; });
     }},
    {u"keepHeading", indexed<Intent::keepHeading>},
    {u"editHeading", edit_heading},
    {u"removeHeading", indexed<Intent::removeHeading>},
    {u"addLine", texted<Intent::addLine>},
    {u"acceptLine", indexed<Intent::acceptSuggestedLine>},
    {u"removeLine", indexed<Intent::removeLine>},
    {u"addApp", add_app},
    {u"removeApp",
     [](const JsonValue& step) {
       return taking(step, "app", fixture::text, [](std::string app) { return Intent::removeApp{std::move(app)}; });
     }},
    {u"rename", texted<Intent::editName>},
    {u"save", plain<Intent::save>},
    {u"back", plain<Intent::back>},
    {u"tryVoice", plain<Intent::tryVoice>},
    {u"previewText", texted<Intent::previewText>},
};

Read<Step> step_of(const JsonValue& value, const TemplatesFixture& tables) {
  auto verb_name = fixture::with(value, "do", fixture::string_units);
  if (!verb_name) return refused();
  auto verb = fixture::token(*verb_name, kVerbs);
  if (!verb) return refused();
  auto step = (*verb)(value);
  if (!step) return refused();
  if (const JsonValue* answers = value.get("answers")) {
    auto tokens = fixture::elements(*answers, [&](const JsonValue& element) -> Read<Token> {
      auto units = fixture::string_units(element);
      if (!units) return refused();
      return tables.token(*units);
    });
    if (!tokens) return refused();
    step->answers = std::move(*tokens);
  }
  return step;
}

Read<TemplatesFixture::Case> case_of(const JsonValue& value, const TemplatesFixture& tables) {
  TemplatesFixture::Case read;
  auto steps = fixture::each(value, "steps", [&](const JsonValue& element) { return step_of(element, tables); });
  if (!steps) return refused();
  read.steps = std::move(*steps);
  auto id = fixture::with(value, "id", fixture::text);
  if (!id) return refused();
  read.id = std::move(*id);
  return read;
}

Read<std::vector<std::pair<std::string, std::string>>> named_apps(const JsonValue& document) {
  auto members = fixture::with(document, "appNames", fixture::object);
  if (!members) return refused();
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto& member : **members) {
    auto name = fixture::text(member.value);
    if (!name) return refused();
    names.emplace_back(protocol::runtime::NativeText(member.key_units).text(), std::move(*name));
  }
  return names;
}

Read<wire::TemplateId> template_id(const JsonValue& value) {
  auto units = fixture::string_units(value);
  if (!units) return refused();
  auto id = wire::TemplateId::make(protocol::runtime::NativeText(std::move(*units)));
  if (!id) return refused();
  return std::move(*id);
}

// The body of `sent` when it is a `T`; the other body is an answer the
// client cannot read.
template <class T>
fixture::Sent<T> body_as(fixture::Sent<Body> sent) {
  if (!sent) return std::nullopt;
  if (!*sent) return std::unexpected(std::move(sent->error()));
  if (auto* body = std::get_if<T>(&(*sent)->value)) return std::move(*body);
  return std::unexpected(ClientError::protocol_violation());
}

}  // namespace

fixture::Read<Token> TemplatesFixture::token(std::u16string_view text) const {
  struct Prefixed {
    std::u16string_view prefix;
    Read<Token> (*read)(const TemplatesFixture&, std::u16string_view);
  };
  static constexpr Prefixed named[] = {
      {u"response:",
       [](const TemplatesFixture& f, std::u16string_view n) -> Read<Token> {
         auto name = fixture::named_in(f.responses, n);
         if (!name) return refused();
         return Token{Token::Response{std::move(*name)}};
       }},
      {u"reading:",
       [](const TemplatesFixture& f, std::u16string_view n) -> Read<Token> {
         auto name = fixture::named_in(f.readings, n);
         if (!name) return refused();
         return Token{Token::Reading{std::move(*name)}};
       }},
  };
  for (const auto& form : named) {
    if (text.starts_with(form.prefix)) return form.read(*this, text.substr(form.prefix.size()));
  }
  auto shared = fixture::scripted_answer(text);
  if (!shared) return refused();
  if (const auto* failure = std::get_if<Token::Failure>(&shared->value)) {
    if (!fixture::find<wire::ApiError>(failures, failure->name)) return refused();
  }
  return std::visit([](auto answer) { return Token{std::move(answer)}; }, std::move(shared->value));
}

fixture::Read<TemplatesFixture> TemplatesFixture::parse(std::string_view text) {
  auto document = fixture::scan(text);
  if (!document) return refused();
  auto names = named_apps(*document);
  if (!names) return refused();
  auto locale = fixture::with(*document, "locale", fixture::text);
  if (!locale) return refused();
  auto new_id = fixture::with(*document, "newTemplateId", template_id);
  if (!new_id) return refused();
  // The tables take values as given: these documents keep no goldens.
  auto responses = fixture::decoded_table<TemplatesResponse>(nullptr, *document, "responses");
  auto readings = fixture::decoded_table<wire::TemplateExampleReading>(nullptr, *document, "readings");
  auto failures = fixture::decoded_table<wire::ApiError>(nullptr, *document, "failures");
  if (!responses || !readings || !failures) return refused();
  TemplatesFixture read{std::move(*locale),
                        std::move(*new_id),
                        std::move(*names),
                        std::move(*responses),
                        std::move(*readings),
                        std::move(*failures),
                        {}};
  auto cases = fixture::each(*document, "cases", [&](const JsonValue& value) { return case_of(value, read); });
  if (!cases) return refused();
  read.cases = std::move(*cases);
  return read;
}

fixture::Sent<Body> TemplatesFixture::Emulated::send(ControlOperation operation) const {
  const auto& tables = *fixture_;
  return fixture::send(*queue_, operation, [&](const Token& token) -> fixture::Attempt<Body> {
    return std::visit(
        [&](const auto& met) -> fixture::Attempt<Body> {
          using M = std::decay_t<decltype(met)>;
          if constexpr (std::is_same_v<M, Token::Hold>) {
            return fixture::Held{};
          } else if constexpr (std::is_same_v<M, Token::TransportUnavailable>) {
            return fixture::transport_unavailable();
          } else if constexpr (std::is_same_v<M, Token::Response>) {
            return Body{fixture::value_named(tables.responses, met.name)};
          } else if constexpr (std::is_same_v<M, Token::Reading>) {
            return Body{fixture::value_named(tables.readings, met.name)};
          } else {
            static_assert(std::is_same_v<M, Token::Failure>);
            return ClientError::api(fixture::value_named(tables.failures, met.name));
          }
        },
        token.value);
  });
}

fixture::Sent<TemplatesResponse> TemplatesFixture::Emulated::library_sent() const {
  return body_as<TemplatesResponse>(send(ControlOperation::getTemplates));
}

boost::asio::awaitable<Answer<TemplatesResponse>> TemplatesFixture::Emulated::library() const {
  auto answering = fixture::answered(library_sent());
  co_return co_await std::move(answering);
}

boost::asio::awaitable<std::expected<TemplatesResponse, SaveFailure>> TemplatesFixture::Emulated::save(
    wire::TemplateLibrary) const {
  using Outcome = std::expected<TemplatesResponse, SaveFailure>;
  std::optional<Outcome> outcome;
  if (auto saved = body_as<TemplatesResponse>(send(ControlOperation::saveTemplates))) {
    if (*saved) {
      outcome.emplace(std::move(**saved));
    } else if (!client::error::is_revision_conflict(saved->error())) {
      outcome.emplace(std::unexpected(SaveFailure::Failed{std::move(saved->error())}));
    } else if (auto current = library_sent()) {
      if (*current) {
        outcome.emplace(std::unexpected(SaveFailure::Outdated{std::move(**current)}));
      } else {
        outcome.emplace(std::unexpected(SaveFailure::Failed{std::move(current->error())}));
      }
    }
  }
  if (outcome) co_return std::move(*outcome);
  auto waiting = fixture::held();
  co_await std::move(waiting);
  co_return std::unexpected(SaveFailure::Failed{ClientError::cancelled()});
}

boost::asio::awaitable<Answer<wire::TemplateExampleReading>> TemplatesFixture::Emulated::read_example(
    std::string) const {
  auto answering =
      fixture::answered(body_as<wire::TemplateExampleReading>(send(ControlOperation::readTemplateExample)));
  co_return co_await std::move(answering);
}

std::optional<wire::TemplateId> TemplatesFixture::Emulated::new_template_id() const {
  return fixture_->new_template_id;
}

boost::asio::awaitable<ProfessionSlot> TemplatesFixture::Emulated::profession() const {
  co_return ProfessionSlot::of(std::nullopt);
}

void TemplatesFixture::Emulated::write_debug(std::ostream& out) const { out << "TemplatesFixture::Emulated"; }

void TemplatesFixture::Scripted::step(const Step& step) { queue_.append(step.answers); }

std::optional<TemplatesInput> TemplatesFixture::Scripted::call(TemplatesCall call) {
  // The queue is lent to the source for this request only: what it takes is
  // gone for the requests after it.
  const Emulated source(*fixture_, queue_);
  return std::visit(
      [&](auto& made) -> std::optional<TemplatesInput> {
        using C = std::decay_t<decltype(made)>;
        if constexpr (std::is_same_v<C, TemplatesCall::ReadLibrary>) {
          auto result = fixture::polled(source.library());
          if (!result) return std::nullopt;
          return TemplatesInput{TemplatesInput::LibraryRead{std::move(*result), made.generation}};
        } else if constexpr (std::is_same_v<C, TemplatesCall::Save>) {
          auto result = fixture::polled(source.save(std::move(made.library)));
          if (!result) return std::nullopt;
          return TemplatesInput{TemplatesInput::SaveAnswered{std::move(*result), made.write}};
        } else if constexpr (std::is_same_v<C, TemplatesCall::ReadExample>) {
          auto result = fixture::polled(source.read_example(std::move(made.text)));
          if (!result) return std::nullopt;
          Answer<ExampleReading> answer = std::unexpected(ClientError::cancelled());
          if (*result) {
            answer = ExampleReading{fixture_->new_template_id, std::move(**result)};
          } else {
            answer = std::unexpected(std::move(result->error()));
          }
          return TemplatesInput{TemplatesInput::ExampleRead{std::move(answer), made.request}};
        } else {
          static_assert(std::is_same_v<C, TemplatesCall::ReadProfession>);
          auto slot = fixture::polled(source.profession());
          if (!slot) return std::nullopt;
          return TemplatesInput{TemplatesInput::ProfessionRead{made.request, std::move(*slot)}};
        }
      },
      call.value);
}

TemplatesModel TemplatesFixture::drive(const Case& templates_case, bool manage_account) const {
  Scripted scripted(*this);
  return drive_with(templates_case, manage_account, scripted);
}

TemplatesModel TemplatesFixture::drive_with(const Case& templates_case, bool manage_account, Runner& runner) const {
  TemplatesModel model(true, manage_account);
  for (const auto& step : templates_case.steps) {
    runner.step(step);
    fixture::work(model, TemplatesInput{TemplatesInput::Intent{step.intent}},
                  [&](TemplatesEffect effect) -> std::optional<TemplatesInput> {
                    using E = TemplatesEffect;
                    if (auto* call = std::get_if<E::Call>(&effect.value)) return runner.call(std::move(call->call));
                    if (const auto* choose = std::get_if<E::ChooseApp>(&effect.value)) {
                      return TemplatesInput{TemplatesInput::AppChosen{step.chosen_app, choose->editor}};
                    }
                    if (const auto* resolve = std::get_if<E::ResolveNames>(&effect.value)) {
                      TemplatesInput::NamesFound found;
                      for (const auto& id : resolve->bundle_ids) {
                        const auto named =
                            std::ranges::find(app_names, id, &std::pair<std::string, std::string>::first);
                        if (named != app_names.end()) found.names.push_back(*named);
                      }
                      return TemplatesInput{std::move(found)};
                    }
                    // Cancellations, navigation, the account page and the
                    // voice try have no answer.
                    return std::nullopt;
                  });
  }
  return model;
}

std::vector<std::pair<std::string, generated::TemplatesState>> TemplatesFixture::catalogue(
    ports::Formatter& formatter, const context::AppContext& context) const {
  const bool manage_account = context.links().manage_account.has_value();
  const bool phone = context.platform() == protocol::generated::Platform::ios;
  std::vector<std::pair<std::string, generated::TemplatesState>> entries;
  for (const auto& templates_case : cases) {
    const auto model = drive(templates_case, manage_account);
    entries.emplace_back(templates_case.id, state::of_on(model, formatter, phone));
  }
  return entries;
}

}  // namespace velunor::features::templates
