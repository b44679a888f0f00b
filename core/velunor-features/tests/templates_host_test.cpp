// The templates pane on the real screen runtime: its effects run against a
// source, chooser, names and voice-try port whose answers the test holds.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "templates_samples.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/features/templates/templates_host.hpp"
#include "velunor/features/testing/app_ports.hpp"
#include "velunor/features/testing/content_ports.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/features/testing/recording_observer.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::templates::host_test {

using namespace testing::templates_samples;
using Body = generated::TemplatesBody;

// A source whose every answer the test gives.
class HeldSource final : public TemplatesSource {
 public:
  boost::asio::awaitable<Answer<TemplatesResponse>> library() const override {
    auto answered = co_await reads.call();
    if (!answered) co_return std::unexpected(ClientError::cancelled());
    co_return std::move(*answered);
  }
  boost::asio::awaitable<std::expected<TemplatesResponse, SaveFailure>> save(
      wire::TemplateLibrary library) const override {
    saved.add(library);
    auto answered = co_await saves.call();
    if (!answered) co_return std::unexpected(SaveFailure::Failed{ClientError::cancelled()});
    co_return std::move(*answered);
  }
  boost::asio::awaitable<Answer<wire::TemplateExampleReading>> read_example(std::string text) const override {
    examples.add(std::move(text));
    co_return reading({"Plan"}, {});
  }
  std::optional<wire::TemplateId> new_template_id() const override { return id; }
  boost::asio::awaitable<ProfessionSlot> profession() const override { co_return ProfessionSlot::of(std::nullopt); }
  void write_debug(std::ostream& out) const override { out << "HeldSource"; }

  std::optional<wire::TemplateId> id = template_id(50);
  mutable testing::HeldCalls<Answer<TemplatesResponse>> reads;
  mutable testing::HeldCalls<std::expected<TemplatesResponse, SaveFailure>> saves;
  mutable testing::Recorded<wire::TemplateLibrary> saved;
  mutable testing::Recorded<std::string> examples;
};

class TemplatesHostTest : public ::testing::Test {
 protected:
  void TearDown() override { runtime_->shutdown_and_join(); }

  TemplatesHost spawn(bool with_source = true, links::Links links = links::Links{}) {
    const context::AppContext context{protocol::generated::Platform::macos, std::move(links)};
    TemplatesServices services{
        chooser_, names_, with_source ? source_ : nullptr,
        [tried = tried_](std::optional<wire::TemplateDraft> draft) { tried->add(std::move(draft)); }};
    return TemplatesHost::spawn(runtime_->handle(), std::move(services), {formatter_, navigator_, opener_, nullptr},
                                context);
  }

  // The first published state that `done` accepts, waiting on the board's
  // revisions.
  template <class Done>
  generated::TemplatesState settled(const TemplatesHost& host, Done done) {
    auto observer = std::make_shared<testing::RecordingObserver>();
    host.observe(observer);
    for (;;) {
      const std::uint64_t revision = host.revision();
      auto state = host.state();
      if (done(state)) return state;
      if (!observer->wait_for(revision + 1)) {
        ADD_FAILURE() << "the state never settled";
        return state;
      }
    }
  }

  static bool listing(const generated::TemplatesState& state) {
    return std::holds_alternative<Body::list>(state.body.value) && !state.refreshing;
  }
  static const generated::TemplateEditor* editor_of(const generated::TemplatesState& state) {
    const auto* editor = std::get_if<Body::editor>(&state.body.value);
    return editor ? &editor->value : nullptr;
  }

  // Shows the pane and answers its first read.
  void show(const TemplatesHost& host, const TemplatesResponse& library) {
    host.send({TI::appeared{}});
    ASSERT_TRUE(source_->reads.wait_for_calls(1));
    ASSERT_TRUE(source_->reads.answer(library));
    settled(host, listing);
  }

  std::shared_ptr<async::CoreRuntime> runtime_ = async::CoreRuntime::with_workers(2, "velunor-core").value();
  std::shared_ptr<HeldSource> source_ = std::make_shared<HeldSource>();
  std::shared_ptr<testing::HeldAppChooser> chooser_ = std::make_shared<testing::HeldAppChooser>();
  std::shared_ptr<testing::FixedAppNames> names_ =
      std::make_shared<testing::FixedAppNames>(std::map<std::string, std::string>{{"com.mail", "Mail"}});
  std::shared_ptr<testing::Recorded<std::optional<wire::TemplateDraft>>> tried_ =
      std::make_shared<testing::Recorded<std::optional<wire::TemplateDraft>>>();
  std::shared_ptr<testing::PlainFormatter> formatter_ = std::make_shared<testing::PlainFormatter>();
  std::shared_ptr<testing::RecordingNavigator> navigator_ = std::make_shared<testing::RecordingNavigator>();
  std::shared_ptr<testing::RecordingLinkOpener> opener_ = std::make_shared<testing::RecordingLinkOpener>();
};

TEST_F(TemplatesHostTest, TheFirstStateIsPublishedBeforeAnyInput) {
  EXPECT_EQ(spawn().state().body, Body{Body::reading{}});
  const auto without = spawn(false);
  EXPECT_EQ(without.state().body, (Body{Body::message{"This build of Velunor can't dictate"}}));
  EXPECT_EQ(without.revision(), 1U);
}

TEST_F(TemplatesHostTest, AnAbortedReadPostsNothingAndTheLaterReadIsTaken) {
  const auto host = spawn();
  host.send({TI::appeared{}});
  ASSERT_TRUE(source_->reads.wait_for_calls(1));
  host.send({TI::windowClosed{}});
  host.send({TI::appeared{}});
  ASSERT_TRUE(source_->reads.wait_for_calls(2));
  // The first read was aborted: its answer reaches nobody.
  ASSERT_TRUE(source_->reads.answer(response(1, numbered(3))));
  ASSERT_TRUE(source_->reads.answer(response(2, numbered(1))));
  const auto state = settled(host, listing);
  EXPECT_EQ(std::get<Body::list>(state.body.value).value.mine.size(), 1U);
}

TEST_F(TemplatesHostTest, NamesAreLookedUpOnTheBlockingPool) {
  const auto host = spawn();
  show(host, response(1, {{1, "Letter", {"com.mail", "com.zed"}}}));
  // An id without a name stays as it is.
  const std::string named = protocol::copy::templates_automatic_say("Mail, com.zed", "Letter");
  settled(host, [&](const auto& s) {
    return listing(s) && std::get<Body::list>(s.body.value).value.mine[0].detail == named;
  });
  EXPECT_EQ(names_->asked.wait_for(2), (std::vector<std::string>{"com.mail", "com.zed"}));
}

TEST_F(TemplatesHostTest, TheChooserAnswersLaterOrNever) {
  const auto host = spawn();
  show(host, response(1, {{1, "Letter"}}));
  host.send({TI::edit{id(1)}});
  host.send({TI::addApp{}});
  ASSERT_EQ(chooser_->asked.wait_for(1).size(), 1U);
  auto state = settled(host, [](const auto& s) { return editor_of(s) && !editor_of(s)->add_app.enabled; });
  ASSERT_TRUE(chooser_->answer("com.mail"));
  // The name is looked up once the application is in the draft.
  state = settled(host, [](const auto& s) {
    return editor_of(s) && !editor_of(s)->apps.empty() && editor_of(s)->apps[0].name == "Mail";
  });
  EXPECT_EQ(editor_of(state)->apps[0].bundle_id, "com.mail");
  EXPECT_TRUE(editor_of(state)->add_app.enabled);

  // An answer that never comes keeps the choice open; leaving drops it.
  host.send({TI::addApp{}});
  ASSERT_EQ(chooser_->asked.wait_for(2).size(), 2U);
  host.send({TI::back{}});
  settled(host, listing);
  ASSERT_TRUE(chooser_->answer("com.zed"));
  host.send({TI::edit{id(1)}});
  state = settled(host, [](const auto& s) { return editor_of(s) != nullptr; });
  EXPECT_TRUE(editor_of(state)->apps.empty());
}

TEST_F(TemplatesHostTest, TheVoiceTryPortHoldsTheEditorsTemplateOrNothing) {
  const auto host = spawn();
  show(host, response(1, {{1, "Letter"}}));
  host.send({TI::edit{id(1)}});
  host.send({TI::tryVoice{}});
  host.send({TI::back{}});
  const auto handed = tried_->wait_for(2);
  ASSERT_EQ(handed.size(), 2U);
  ASSERT_TRUE(handed[0]);
  EXPECT_EQ(handed[0]->name().text(), "Letter");
  EXPECT_EQ(handed[1], std::nullopt);
}

TEST_F(TemplatesHostTest, WithoutANewIdTheExampleIsNotSent) {
  source_->id.reset();
  const auto host = spawn();
  show(host, response(1, numbered(1)));
  host.send({TI::newFromExample{}});
  host.send({TI::exampleText{"Dear Sam"}});
  host.send({TI::readExample{}});
  const auto state = settled(host, [](const auto& s) { return s.notice.has_value(); });
  EXPECT_EQ(state.notice, "Velunor couldn't learn a layout from that example");
  EXPECT_TRUE(source_->examples.values().empty());

  source_->id = template_id(50);
  host.send({TI::readExample{}});
  const auto opened = settled(host, [](const auto& s) { return editor_of(s) != nullptr; });
  EXPECT_EQ(source_->examples.values(), std::vector<std::string>{"Dear Sam"});
  EXPECT_EQ(editor_of(opened)->headings[0].text, "Plan");
}

TEST_F(TemplatesHostTest, RecoveryControlsNavigateAndOpenTheAccountPage) {
  const auto host = spawn(true, links::Links::checked("https://velunor.example/account", std::nullopt, std::nullopt));
  host.send({TI::appeared{}});
  ASSERT_TRUE(source_->reads.wait_for_calls(1));
  ASSERT_TRUE(source_->reads.answer(std::unexpected(
      ClientError::api(decoded<wire::ApiError>(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})")))));
  settled(host, [](const auto& s) { return !s.controls.empty(); });
  host.send({TI::manageAccount{}});
  EXPECT_EQ(opener_->opened.wait_for(1), std::vector<std::string>{"https://velunor.example/account"});

  host.signed_out();
  host.send({TI::appeared{}});
  ASSERT_TRUE(source_->reads.wait_for_calls(2));
  ASSERT_TRUE(source_->reads.answer(std::unexpected(ClientError::identity(client::error::IdentityFailure::signedOut))));
  settled(host, [](const auto& s) { return !s.controls.empty(); });
  host.send({TI::signIn{}});
  EXPECT_EQ(navigator_->opened.wait_for(1), std::vector<ports::ShellDestination>{ports::ShellDestination::setup});
}

// An inbox that keeps what is sent, for driving the pane without its task.
class KeptInputs final : public screen::detail::InboxSink<TemplatesInput> {
 public:
  void send(TemplatesInput input) const override { kept.push_back(std::move(input)); }
  mutable std::vector<TemplatesInput> kept;
};

TEST_F(TemplatesHostTest, ThePaneHandsTheVoiceTryAtOnceAndCancelsOnlyAReadItHolds) {
  auto sink = std::make_shared<KeptInputs>();
  const auto inbox = screen::detail::InboxAccess::make<TemplatesInput>(sink);
  TemplatesModel model(true, false);
  model.shown = {ShownLibrary::of(response(1, {{1, "Letter"}})), ServiceStatus::ready};
  // As if a read were in flight that this pane never started.
  model.reading = true;
  TemplatesPane pane(std::move(model),
                     {chooser_, names_, nullptr,
                      [tried = tried_](std::optional<wire::TemplateDraft> draft) { tried->add(std::move(draft)); }},
                     {formatter_, navigator_, opener_, nullptr}, links::Links{}, false, runtime_->handle());
  const context::ContextFacts facts;
  for (auto intent : std::vector<TI>{{TI::edit{id(1)}}, {TI::tryVoice{}}}) {
    pane.input({TemplatesInput::Intent{std::move(intent)}}, facts, inbox);
  }
  // Called on the input itself, before anything else runs.
  ASSERT_EQ(tried_->values().size(), 1U);
  EXPECT_EQ(tried_->values()[0]->name().text(), "Letter");
  pane.input({TemplatesInput::Intent{{TI::back{}}}}, facts, inbox);
  EXPECT_EQ(tried_->values().size(), 2U);
  EXPECT_EQ(tried_->values()[1], std::nullopt);

  // Cancelling that read finds nothing to abort.
  pane.input({TemplatesInput::SignOut{}}, facts, inbox);
  EXPECT_TRUE(sink->kept.empty()) << "without a source no call runs";
  EXPECT_EQ(pane.state(facts).body, Body{Body::reading{}});
}

}  // namespace velunor::features::templates::host_test
