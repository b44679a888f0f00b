#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/templates/templates_model.hpp"
#include "velunor/features/templates/templates_source.hpp"
#include "velunor/features/testing/fixture/document.hpp"
#include "velunor/features/testing/fixture/scripted.hpp"

namespace velunor::features::templates {

// Example states of the templates pane: cases of user steps sent to the real
// model, whose server requests an emulated templates source answers token by
// token under the client's retry policy. The application chooser and the
// application names are answered from the step and the document.
struct TemplatesFixture {
  // The answer to one attempt of one request. Only names are kept; the value
  // is copied out of its table when the token is used.
  struct Token {
    using Hold = fixture::ScriptedAnswer::Hold;
    using TransportUnavailable = fixture::ScriptedAnswer::TransportUnavailable;
    using Failure = fixture::ScriptedAnswer::Failure;
    struct Response {
      std::u16string name;
      friend bool operator==(const Response&, const Response&) = default;
    };
    struct Reading {
      std::u16string name;
      friend bool operator==(const Reading&, const Reading&) = default;
    };

    std::variant<Hold, TransportUnavailable, Response, Reading, Failure> value;
    friend bool operator==(const Token&, const Token&) = default;
  };

  struct Step {
    generated::TemplatesIntent intent;
    std::vector<Token> answers;
    // What the application chooser answers while this step runs: only an
    // "addApp" step names one.
    std::optional<std::string> chosen_app;
  };

  struct Case {
    std::string id;
    std::vector<Step> steps;
  };

  // The successful answer of one emulated attempt.
  struct Body {
    std::variant<TemplatesResponse, wire::TemplateExampleReading> value;
  };

  // What the driver needs of a scripted server: `step` sees each step before
  // its intent is sent, and `call` answers each source request with the
  // input the live pane would post, or none while it stays unanswered.
  class Runner {
   public:
    virtual ~Runner() = default;
    virtual void step(const Step& step) = 0;
    virtual std::optional<TemplatesInput> call(TemplatesCall call) = 0;
  };

  // The templates source of one request: every attempt takes the front token
  // of the queue it was lent. It never waits: an operation is complete when
  // it returns unless it met "hold".
  class Emulated final : public TemplatesSource {
   public:
    Emulated(const TemplatesFixture& fixture, fixture::TokenQueue<Token>& queue) : fixture_(&fixture), queue_(&queue) {}

    // One control operation answered from the queue under the retry policy.
    fixture::Sent<Body> send(client::operations::ControlOperation operation) const;

    boost::asio::awaitable<Answer<TemplatesResponse>> library() const override;
    // A revision conflict reads the library again with the next token and
    // ends outdated with that reading, or failed with its error.
    boost::asio::awaitable<std::expected<TemplatesResponse, SaveFailure>> save(
        wire::TemplateLibrary library) const override;
    boost::asio::awaitable<Answer<wire::TemplateExampleReading>> read_example(std::string text) const override;
    // The document's id, every time.
    std::optional<wire::TemplateId> new_template_id() const override;
    // Known at once: no profession.
    boost::asio::awaitable<ProfessionSlot> profession() const override;

    void write_debug(std::ostream& out) const override;

   private:
    fixture::Sent<TemplatesResponse> library_sent() const;

    const TemplatesFixture* fixture_;
    fixture::TokenQueue<Token>* queue_;
  };

  // The runner of the catalogue: the case's token queue, empty at the start.
  class Scripted final : public Runner {
   public:
    explicit Scripted(const TemplatesFixture& fixture) : fixture_(&fixture) {}

    void step(const Step& step) override;
    std::optional<TemplatesInput> call(TemplatesCall call) override;

    std::vector<Token> left() const { return queue_.left(); }

   private:
    const TemplatesFixture* fixture_;
    fixture::TokenQueue<Token> queue_;
  };

  std::string locale;
  wire::TemplateId new_template_id;
  // (bundle id, display name) in document order.
  std::vector<std::pair<std::string, std::string>> app_names;
  std::vector<fixture::Named<TemplatesResponse>> responses;
  std::vector<fixture::Named<wire::TemplateExampleReading>> readings;
  std::vector<fixture::Named<wire::ApiError>> failures;
  std::vector<Case> cases;

  static fixture::Read<TemplatesFixture> parse(std::string_view text);

  // A token of the vocabulary, its name found in its table.
  fixture::Read<Token> token(std::u16string_view text) const;

  // The model after the case's steps, made as the live pane makes it, with
  // a fresh `Scripted`.
  TemplatesModel drive(const Case& templates_case, bool manage_account) const;
  // The same with any runner: the chooser and the names are still answered
  // here.
  TemplatesModel drive_with(const Case& templates_case, bool manage_account, Runner& runner) const;

  // (id, state) for every case in order, in the form of the context's
  // platform.
  std::vector<std::pair<std::string, generated::TemplatesState>> catalogue(ports::Formatter& formatter,
                                                                           const context::AppContext& context) const;
};

}  // namespace velunor::features::templates
