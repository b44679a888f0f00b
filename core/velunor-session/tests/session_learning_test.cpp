// The session's template learning over the real templates client, against a
// loopback HTTPS server that keeps a template library under its revision.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/control_fixture.hpp"
#include "support/library_samples.hpp"
#include "template_session_support.hpp"
#include "velunor/async/changes.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/session/adapters/templates_client_store.hpp"
#include "velunor/session/session/template_switch.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
namespace samples = client::testing::library_samples;
using async::Duration;
using client::testing::HttpReply;
using client::testing::RecordedRequest;
using ports::SessionEvent;

template <class T>
T decoded(std::string_view json) {
  return T::decode(*protocol::json::scanner::parse(json), {}, protocol::runtime::Context{}).value();
}

std::string json_of(const generated::TemplateLibrary& library) {
  return protocol::json::canonical::serialize(library.canonical_json());
}

// The server's side of the library: reads answer it, a save of the current
// revision stores it under the next one, any other save is refused as a
// revision mismatch. A save can be made to lose to another device's save.
class LibraryServer {
 public:
  explicit LibraryServer(generated::TemplateLibrary library) : library_(std::move(library)) {}

  HttpReply answer(const RecordedRequest& request) {
    const async::TellsOnExit tells;
    std::unique_lock lock(mutex_);
    if (request.method == "GET") {
      changed_.wait(lock, [&] { return !holding_reads_; });
      return HttpReply::with_status(200, response());
    }
    const auto save = decoded<generated::SaveTemplateLibraryRequest>(request.body);
    if (lost_saves_ > 0) {
      --lost_saves_;
      // Another device saved first: one more counter, the next revision.
      const std::string application = "com.example.other" + std::to_string(library_.switches().size());
      auto other = generated::SwitchCount::make(library_.templates()[0].template_id(),
                                                protocol::runtime::NativeText::from_text(application), 1, false)
                       .value();
      auto switches = library_.switches();
      switches.push_back(std::move(other));
      library_ = generated::TemplateLibrary::make(library_.revision() + 1, library_.templates(), library_.learned(),
                                                  std::move(switches))
                     .value();
    }
    if (save.revision() != library_.revision()) {
      return HttpReply::with_status(samples::kConflictStatus, samples::conflict("revisionMismatch"));
    }
    library_ = generated::TemplateLibrary::make(save.revision() + 1, save.templates(), save.learned(), save.switches())
                   .value();
    ++saves_;
    return HttpReply::with_status(200, response());
  }

  generated::TemplateLibrary library() const {
    const std::lock_guard lock(mutex_);
    return library_;
  }
  int saves() const {
    const std::lock_guard lock(mutex_);
    return saves_;
  }
  void lose_saves(int count) {
    const std::lock_guard lock(mutex_);
    lost_saves_ = count;
  }
  // Reads wait until released.
  void hold_reads(bool holding) {
    {
      const std::lock_guard lock(mutex_);
      holding_reads_ = holding;
    }
    changed_.notify_all();
  }

 private:
  std::string response() const { return R"({"library":)" + json_of(library_) + R"(,"starters":[]})"; }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  generated::TemplateLibrary library_;
  int saves_ = 0;
  int lost_saves_ = 0;
  bool holding_reads_ = false;
};

class SessionLearning : public ::testing::Test, public client::testing::ControlHarness {
 protected:
  SessionLearning() {
    server.respond_with([this](const RecordedRequest& request) { return library.answer(request); });
  }
  ~SessionLearning() override { library.hold_reads(false); }

  SessionHarness::Options options() const {
    SessionHarness::Options made;
    made.templates = store;
    return made;
  }

  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& request : requests()) out.push_back(request.method);
    return out;
  }

  // A dictation, `after` the last one, whose template the user switches off.
  void dictate_and_switch_off(SessionHarness& h, int n) {
    h.clock->advance(Duration::from_seconds(9));
    dictate_with_template(h, n);
    EXPECT_EQ(request_switch(h), SwitchOutcome::switched);
  }

  LibraryServer library{decoded<generated::TemplateLibrary>(samples::library(4, {"Letter"}))};
  std::shared_ptr<adapters::TemplatesClientStore> store =
      std::make_shared<adapters::TemplatesClientStore>(std::make_shared<client::templates::TemplatesClient>(client));
};

TEST_F(SessionLearning, TheThirdSwitchOffAsksOnceAndAYesLearnsARuleDatedByTheWallClock) {
  SessionHarness h(options());
  h.arm();
  dictate_and_switch_off(h, 1);
  wait_until([&] { return library.saves() == 1; });
  // Back on, and off again: the same record counts once.
  EXPECT_EQ(request_switch(h), SwitchOutcome::switched);
  EXPECT_EQ(request_switch(h), SwitchOutcome::switched);

  // The same application in other letter case shares the counter.
  h.field->set_target(desktop_target("COM.Example.Notes"));
  dictate_and_switch_off(h, 2);
  wait_until([&] { return library.saves() == 2; });
  EXPECT_EQ(methods(), (std::vector<std::string>{"GET", "PUT", "GET", "PUT"}));
  ASSERT_EQ(library.library().switches().size(), 1U);
  EXPECT_EQ(library.library().switches()[0].count(), 2);
  EXPECT_EQ(h.count<SessionEvent::TemplateLearning>(), 0U);

  h.field->set_target(desktop_target("com.example.notes"));
  dictate_and_switch_off(h, 3);
  (void)h.await(event_is<SessionEvent::TemplateLearning>());
  EXPECT_TRUE(h.session->template_view()->asking);
  wait_until([&] { return library.saves() == 4; });
  EXPECT_TRUE(library.library().switches()[0].asked()) << "the question is marked asked";
  EXPECT_EQ(library.library().switches()[0].count(), 3);

  h.session->answer_learning(true);
  const auto answered = h.await(event_is<SessionEvent::TemplateLearning>());
  EXPECT_EQ(answered, SessionEvent{SessionEvent::TemplateLearning{false}});
  wait_until([&] { return library.saves() == 5; });
  const auto learned = library.library().learned();
  ASSERT_EQ(learned.size(), 1U);
  const auto& rule = learned[0];
  EXPECT_EQ(rule.template_id().text(), letter_id);
  EXPECT_EQ(rule.application().text(), "com.example.notes");
  EXPECT_EQ(rule.learned_on().text(), "2023-11-14");
  EXPECT_EQ(requests().size(), 10U) << "each change one read and one save";
  EXPECT_FALSE(h.session->template_view()->asking);
}

TEST_F(SessionLearning, AWriteQueuedBeforeSignOutOrAResignIsNeverSaved) {
  for (const bool sign_out : {true, false}) {
    SCOPED_TRACE(sign_out ? "sign-out" : "resign");
    SessionHarness h(options());
    h.arm();
    const auto before = requests().size();
    library.hold_reads(true);
    dictate_and_switch_off(h, sign_out ? 1 : 2);
    ASSERT_TRUE(server.wait_for_requests(before + 1));
    if (sign_out) {
      h.session->registration_changed(TriggerStatus::signedOut);
      h.await_phase(idle(false));
      h.arm();
    } else {
      h.disruptions->disrupt(ports::SystemDisruption::sessionResigned);
      (void)h.await(template_event_is(false));
    }
    library.hold_reads(false);

    // The next switch-off is saved; the one before it never was.
    const int saves = library.saves();
    dictate_and_switch_off(h, sign_out ? 3 : 4);
    wait_until([&] { return library.saves() > saves; });
    const auto counted = library.library().switches();
    ASSERT_FALSE(counted.empty());
    EXPECT_EQ(counted.back().count(), sign_out ? 1 : 2);
  }
}

TEST_F(SessionLearning, ARevisionMismatchIsRetriedOnceOnTheServersLibrary) {
  const auto epoch = std::make_shared<std::atomic<std::uint64_t>>(0);
  const auto change =
      template_switch::change_of(LearningWrite{LearningWrite::SwitchedOff{letter_id, "com.example.notes", 1}});

  library.lose_saves(1);
  EXPECT_EQ(run(template_switch::change_library(store, epoch, 0, change)), std::optional<bool>(false));
  EXPECT_EQ(methods(), (std::vector<std::string>{"GET", "PUT", "GET", "PUT"}));
  const auto saved = library.library();
  ASSERT_EQ(saved.switches().size(), 2U) << "the other device's counter is kept";
  EXPECT_EQ(saved.switches()[1].application().text(), "com.example.notes");
  EXPECT_EQ(saved.revision(), 6);

  library.lose_saves(2);
  EXPECT_EQ(run(template_switch::change_library(store, epoch, 0, change)), std::nullopt);
  EXPECT_EQ(methods().size(), 9U) << "GET, PUT, GET, PUT refused again, and the client's re-read";
  EXPECT_EQ(library.saves(), 1);

  // A write of an earlier epoch reads nothing.
  epoch->store(1);
  EXPECT_EQ(run(template_switch::change_library(store, epoch, 0, change)), std::nullopt);
  EXPECT_EQ(methods().size(), 9U);

  EXPECT_EQ(store->debug().rfind("TemplatesClientStore { client: TemplatesClient { control: ControlClient { ", 0), 0U)
      << store->debug();
}

}  // namespace
}  // namespace velunor::session::testing
