// The content panes' screen objects with the test as the shell: observers,
// the application chooser and names as C tables, the objects driven through
// their exports, and, with client parts, a core whose client talks to a
// scripted server on loopback.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "velunor/async/spawned.hpp"
#include "sample_buffers.hpp"
#include "support/bootstrap_samples.hpp"
#include "support/library_samples.hpp"
#include "values/client_core_ports.hpp"
#include "values/scripted_shell.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/client/testing/test_http_server.hpp"
#include "velunor/features/testing/content_ports.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/generated/content_screens_converters.hpp"
#include "velunor/ffi/generated/home_and_account_converters.hpp"
#include "velunor/ffi/generated/library_screens_converters.hpp"
#include "velunor/ffi/generated/port_failure_converters.hpp"
#include "velunor/ffi/generated/screen_objects_converters.hpp"
#include "velunor/ffi/generated/settings_port_interfaces_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/handles/account.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/screens/content/account_screen.hpp"
#include "velunor/ffi/screens/content/dictionary_screen.hpp"
#include "velunor/ffi/screens/content/home_screen.hpp"
#include "velunor/ffi/screens/content/problem_report_screen.hpp"
#include "velunor/ffi/screens/content/snippets_screen.hpp"
#include "velunor/ffi/screens/content/templates_screen.hpp"
#include "velunor/ffi/screens/service/service_screen.hpp"
#include "velunor/ffi/screens/settings/app_bridges.hpp"

namespace velunor::ffi::screens::content::content_screens_test {

namespace asio = boost::asio;
namespace gen = generated;
namespace fgen = features::generated;
namespace pg = protocol::generated;
namespace samples = client::testing::library_samples;
using client::testing::HttpReply;
using client::testing::RecordedRequest;
using client::testing::TestHttpServer;
using ffi::testing::Bytes;
using ffi::testing::lowered;
using ffi::testing::outcome;
using ffi::testing::received;
using ffi::testing::shell_buffer;

// The revisions each shell observer was told, by handle.
struct Told {
  std::mutex mutex;
  std::condition_variable seen;
  std::map<std::uint64_t, std::vector<std::uint64_t>> revisions;

  std::vector<std::uint64_t> of(std::uint64_t observer) {
    std::lock_guard lock(mutex);
    return revisions[observer];
  }
  // What the observer was told once it was told `revision` or a later one.
  std::vector<std::uint64_t> once(std::uint64_t observer, std::uint64_t revision) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return !revisions[observer].empty() && revisions[observer].back() >= revision; });
    return revisions[observer];
  }
};
Told* told = nullptr;

// The observer under this handle fails every call.
constexpr std::uint64_t failing_observer = 13;

void slot_free(std::uint64_t) {}
std::uint64_t slot_clone(std::uint64_t handle) { return handle + 100; }

const ScreenObserverCallbackTable observer_table{
    slot_free, slot_clone, [](std::uint64_t handle, std::uint64_t revision, std::int8_t*, CoreCallStatus* status) {
      {
        std::lock_guard lock(told->mutex);
        told->revisions[handle].push_back(revision);
        told->seen.notify_all();
      }
      if (handle == failing_observer) {
        status->code = 1;
        status->error_buf = shell_buffer(lowered(gen::PortFailure{gen::PortFailure::Unexpected{"the window is gone"}}));
      }
    }};

// Tells the test when the pane that held it let it go.
class DroppedNavigator final : public features::ports::Navigator {
 public:
  explicit DroppedNavigator(std::shared_ptr<std::latch> gone) : gone_(std::move(gone)) {}
  ~DroppedNavigator() override { gone_->count_down(); }
  std::string debug_form() const override { return "DroppedNavigator"; }
  void open(features::ports::ShellDestination) override {}

 private:
  std::shared_ptr<std::latch> gone_;
};

ScreenParts parts_for(pg::Platform platform, std::shared_ptr<features::ports::Navigator> navigator = nullptr) {
  ScreenParts parts;
  parts.context = std::make_shared<features::context::AppContext>(platform, features::links::Links{});
  parts.formatter = std::make_shared<features::testing::PlainFormatter>();
  parts.navigator = navigator ? std::move(navigator) : std::make_shared<features::testing::RecordingNavigator>();
  parts.link_opener = std::make_shared<features::testing::RecordingLinkOpener>();
  parts.permissions = std::make_shared<features::testing::FixedPermissions>(
      audio::microphone::MicrophoneAuthorization::Authorized, features::ports::AccessibilityTrust::trusted);
  parts.session_ends = std::make_shared<SessionEnds>();
  return parts;
}

// A screen as the shell holds it: its handle and its exports.
struct Exports {
  std::uint64_t handle = 0;
  std::uint64_t (*clone)(std::uint64_t, CoreCallStatus*);
  void (*free)(std::uint64_t, CoreCallStatus*);
  void (*send)(std::uint64_t, CoreBuffer, CoreCallStatus*);
  CoreBuffer (*state)(std::uint64_t, CoreCallStatus*);
  std::uint64_t (*revision)(std::uint64_t, CoreCallStatus*);
  void (*observe)(std::uint64_t, std::uint64_t, CoreCallStatus*);

  // Each call takes over the reference it is given: a fresh clone each.
  std::uint64_t fresh() const {
    CoreCallStatus status{};
    return clone(handle, &status);
  }
  std::string sent(const Bytes& intent) const {
    CoreCallStatus status{};
    send(fresh(), shell_buffer(intent), &status);
    return outcome(status);
  }
  std::uint64_t current() const {
    CoreCallStatus status{};
    return revision(fresh(), &status);
  }
  Bytes shown() const {
    CoreCallStatus status{};
    auto bytes = received(state(fresh(), &status));
    EXPECT_EQ(outcome(status), "0");
    return bytes;
  }
  std::string observed(std::uint64_t observer) const {
    CoreCallStatus status{};
    observe(fresh(), observer, &status);
    return outcome(status);
  }
  void release() const {
    CoreCallStatus status{};
    free(handle, &status);
  }
};

#define VELUNOR_EXPORTS(object)                                                                       \
  velunor_ffi_fn_clone_##object, velunor_ffi_fn_free_##object, velunor_ffi_fn_method_##object##_send, \
      velunor_ffi_fn_method_##object##_state, velunor_ffi_fn_method_##object##_revision,              \
      velunor_ffi_fn_method_##object##_observe

template <class Screen>
std::uint64_t handed(std::shared_ptr<Screen> screen) {
  return Converter<std::shared_ptr<Screen>>::lower(screen);
}

// The state records only cross to the shell: the test reads them typed from
// the object under the handle.
template <class Screen>
auto typed(const Exports& screen) {
  return Converter<std::shared_ptr<Screen>>::lift(screen.fresh())->state();
}

// Runs core work to its end on its runtime.
template <typename R>
R run(AsyncWork<R> work) {
  return async::awaited_on(work.runtime.executor(), std::move(work.work));
}

class ContentScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    told = &told_;
    velunor_ffi_fn_init_callback_vtable_screenobserver(&observer_table);
    velunor_ffi_fn_init_callback_vtable_appchooser(
        ffi::testing::slots_only<AppChooserCallbackTable, slot_free, slot_clone>());
    velunor_ffi_fn_init_callback_vtable_appnames(
        ffi::testing::slots_only<AppNamesCallbackTable, slot_free, slot_clone>());
    std::string pattern = (std::filesystem::temp_directory_path() / "velunor-ffi-content-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    caches_ = pattern;
  }
  void TearDown() override {
    for (const auto& screen : screens_) screen.release();
    if (core_) run(core_->shutdown_completed());
    runtime_->shutdown_and_join();
    std::error_code ignored;
    std::filesystem::remove_all(caches_, ignored);
    told = nullptr;
  }

  // A core whose enrolled device's client talks to the scripted server,
  // which then answers every request with `answer`.
  const std::optional<core::ClientParts>& client(std::function<HttpReply(const RecordedRequest&)> answer) {
    auto made = core::Core::with_seams(
        ffi::testing::loopback_config(server_.port(), caches_.string()),
        gen::PlatformPorts{std::make_shared<ffi::testing::TestKeys>(), std::make_shared<ffi::testing::MemoryStore>(),
                           identity_, std::make_shared<ffi::testing::KeepAll>(), std::nullopt, std::nullopt},
        {});
    EXPECT_TRUE(made);
    core_ = *made;
    server_.push(HttpReply::with_status(
        201, client::testing::bootstrap_samples::device(client::testing::bootstrap_samples::kFirstDevice)));
    const auto name = *pg::DeviceName::make(protocol::runtime::NativeText::from_text("Studio"));
    const auto enrolled = run((*core_->account())->enroll_device(name, std::nullopt, std::nullopt));
    EXPECT_TRUE(enrolled) << enrolled.error();
    enrolment_requests_ = server_.requests().size();
    server_.respond_with(std::move(answer));
    return core_->client_parts();
  }
  // The requests the screens made, as "METHOD path?query".
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    const auto all = server_.requests();
    for (std::size_t i = enrolment_requests_; i < all.size(); ++i) out.push_back(all[i].method + " " + all[i].target);
    return out;
  }
  void wait_for_requests(std::size_t count) { ASSERT_TRUE(server_.wait_for_requests(enrolment_requests_ + count)); }

  Exports kept(Exports screen) {
    screens_.push_back(screen);
    return screen;
  }
  Exports dictionary(const std::optional<core::ClientParts>& client, const ScreenParts& parts) {
    return kept(
        {handed(DictionaryScreen::spawn(runtime_->handle(), client, parts)), VELUNOR_EXPORTS(dictionaryscreen)});
  }
  Exports snippets(const std::optional<core::ClientParts>& client, const ScreenParts& parts) {
    return kept({handed(SnippetsScreen::spawn(runtime_->handle(), client, parts)), VELUNOR_EXPORTS(snippetsscreen)});
  }
  Exports templates(const std::optional<core::ClientParts>& client, const ScreenParts& parts) {
    auto chooser = Converter<std::shared_ptr<gen::AppChooser>>::lift(21);
    auto names = Converter<std::shared_ptr<gen::AppNames>>::lift(23);
    return kept({handed(TemplatesScreen::spawn(runtime_->handle(), client, parts, chooser, names, {})),
                 VELUNOR_EXPORTS(templatesscreen)});
  }
  Exports account(const std::optional<core::ClientParts>& client, const ScreenParts& parts) {
    return kept({handed(AccountScreen::spawn(runtime_->handle(), client, parts, banner(parts)->link())),
                 VELUNOR_EXPORTS(accountscreen)});
  }
  Exports problem_report(const std::optional<core::ClientParts>& client, const ScreenParts& parts) {
    return kept({handed(ProblemReportScreen::spawn(runtime_->handle(), client, parts, banner(parts)->link(),
                                                   std::make_shared<client::diagnostics::RecentDiagnostics>())),
                 VELUNOR_EXPORTS(problemreportscreen)});
  }
  Exports home(const ScreenParts& parts) {
    auto host = std::make_shared<const features::home::HomeHost>(features::home::HomeHost::spawn(
        runtime_->handle(), nullptr, parts.ports(), *parts.context, std::make_shared<async::SystemWallClock>()));
    return kept({handed(std::make_shared<HomeScreen>(std::move(host))), VELUNOR_EXPORTS(homescreen)});
  }
  const std::shared_ptr<ServiceScreen>& banner(const ScreenParts& parts) {
    if (!banner_) banner_ = ServiceScreen::spawn(runtime_->handle(), parts);
    return banner_;
  }

  Told told_;
  std::shared_ptr<async::CoreRuntime> runtime_ = async::CoreRuntime::with_workers(2, "velunor-core").value();
  std::filesystem::path caches_;
  TestHttpServer server_;
  std::shared_ptr<ffi::testing::SignedInIdentity> identity_ = std::make_shared<ffi::testing::SignedInIdentity>();
  std::shared_ptr<core::Core> core_;
  std::size_t enrolment_requests_ = 0;
  std::shared_ptr<ServiceScreen> banner_;
  std::vector<Exports> screens_;
};

HttpReply refused(const RecordedRequest&) { return HttpReply::with_status(503); }

// The screen's state once it meets `done`, read after each revision told to
// `observer` (registered first).
template <class Screen, class Done>
auto until(const Exports& screen, std::uint64_t observer, Done done) {
  for (std::uint64_t revision = 1;; ++revision) {
    told->once(observer, revision);
    auto state = typed<Screen>(screen);
    if (done(state)) return state;
  }
}

TEST_F(ContentScreens, WithoutClientPartsEveryScreenAnswersEveryMethod) {
  const auto parts = parts_for(pg::Platform::macos);
  const std::optional<core::ClientParts> none;
  struct Row {
    const char* what;
    Exports screen;
    Bytes intent;
  };
  const std::vector<Row> rows{
      {"dictionary", dictionary(none, parts), lowered(fgen::DictionaryIntent{fgen::DictionaryIntent::appeared{}})},
      {"snippets", snippets(none, parts), lowered(fgen::SnippetsIntent{fgen::SnippetsIntent::appeared{}})},
      {"templates", templates(none, parts), lowered(fgen::TemplatesIntent{fgen::TemplatesIntent::appeared{}})},
      {"account", account(none, parts), lowered(fgen::AccountIntent::shown)},
      {"problem report", problem_report(none, parts),
       lowered(fgen::ProblemReportIntent{fgen::ProblemReportIntent::opened{}})},
      {"home", home(parts), lowered(fgen::HomeIntent::shown)},
  };
  std::uint64_t observer = 31;  // the shell's handles are odd
  for (const auto& row : rows) {
    EXPECT_EQ(row.screen.observed(observer), "0") << row.what;
    EXPECT_EQ(told_.of(observer), std::vector<std::uint64_t>{row.screen.current()}) << row.what << ": told at once";
    EXPECT_EQ(row.screen.sent(row.intent), "0") << row.what;
    EXPECT_FALSE(row.screen.shown().empty()) << row.what;
    observer += 2;
  }
  // A pane with no source shows that it cannot list, and asks nobody.
  const auto dictionary_state = typed<DictionaryScreen>(rows[0].screen);
  EXPECT_FALSE(std::holds_alternative<fgen::DictionaryBody::rows>(dictionary_state.body.value));
  const auto snippets_state = typed<SnippetsScreen>(rows[1].screen);
  EXPECT_FALSE(std::holds_alternative<fgen::SnippetsBody::rows>(snippets_state.body.value));
  EXPECT_FALSE(snippets_state.offered);
  const auto templates_state = typed<TemplatesScreen>(rows[2].screen);
  EXPECT_FALSE(std::holds_alternative<fgen::TemplatesBody::list>(templates_state.body.value));
}

TEST_F(ContentScreens, ArgumentsThatCannotBeReadAreNamedAndChangeNothing) {
  const auto parts = parts_for(pg::Platform::macos);
  const auto list = dictionary(std::nullopt, parts);
  const auto front = home(parts);
  const auto before = list.shown();
  EXPECT_EQ(before, lowered(typed<DictionaryScreen>(list))) << "the host's state as it crosses";
  EXPECT_TRUE(list.sent(ffi::testing::tag(99)).starts_with("2 Failed to convert arg 'intent':"));
  EXPECT_TRUE(list.sent({0, 0}).starts_with("2 Failed to convert arg 'intent':"));
  EXPECT_EQ(list.current(), 1u);
  EXPECT_EQ(list.shown(), before);

  const auto home_before = front.shown();
  const auto home_revision = front.current();
  CoreCallStatus status{};
  velunor_ffi_fn_method_homescreen_full_access(front.fresh(), 2, &status);
  EXPECT_TRUE(outcome(status).starts_with("2 Failed to convert arg 'off':")) << outcome(status);
  EXPECT_EQ(front.current(), home_revision);
  EXPECT_EQ(front.shown(), home_before);
  status = {};
  velunor_ffi_fn_method_homescreen_full_access(front.fresh(), 1, &status);
  EXPECT_EQ(outcome(status), "0");
}

TEST_F(ContentScreens, TheDictionaryListsAHundredAtATimeAndEveryObserverHearsEachRevision) {
  const auto& parts_of_client = client([](const RecordedRequest& request) {
    if (request.target.starts_with("/v1/dictionary")) {
      return HttpReply::with_status(200, samples::page({samples::entry(1, "alpha")}, std::nullopt, 1));
    }
    return refused(request);
  });
  const auto list = dictionary(parts_of_client, parts_for(pg::Platform::macos));
  EXPECT_EQ(list.observed(failing_observer), "0");
  EXPECT_EQ(list.observed(11), "0");
  EXPECT_EQ(list.sent(lowered(fgen::DictionaryIntent{fgen::DictionaryIntent::appeared{}})), "0");
  wait_for_requests(1);
  const auto sent = requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(sent[0].starts_with("GET /v1/dictionary?")) << sent[0];
  EXPECT_NE(sent[0].find("limit=100"), std::string::npos) << sent[0];

  // Once the rows show, both observers heard every revision from the first.
  until<DictionaryScreen>(
      list, 11, [](const auto& shown) { return std::holds_alternative<fgen::DictionaryBody::rows>(shown.body.value); });
  std::vector<std::uint64_t> heard;
  heard = told_.once(11, list.current());
  std::vector<std::uint64_t> expected;
  for (std::uint64_t revision = 1; revision <= list.current(); ++revision) expected.push_back(revision);
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(told_.once(failing_observer, list.current()), expected) << "a failing shell observer stops nothing";
}

TEST_F(ContentScreens, SnippetsListAHundredAtATimeAndAPhoneEditsInASheet) {
  const auto& parts_of_client = client([](const RecordedRequest& request) {
    if (request.target.starts_with("/v1/snippets")) {
      return HttpReply::with_status(200,
                                    samples::page({samples::snippet(1, "sign off", "Kind regards")}, std::nullopt, 1));
    }
    return refused(request);
  });
  struct Row {
    pg::Platform platform;
    // Beside the list, the desktop asks for a choice; the phone's editor is
    // a sheet over the list, which asks nothing.
    std::optional<std::string> placeholder;
  };
  const std::vector<Row> rows{
      {pg::Platform::macos, "Choose a snippet, or make a new one."},
      {pg::Platform::ios, std::nullopt},
  };
  std::uint64_t observer = 51;  // the shell's handles are odd
  for (const auto& row : rows) {
    const auto before = requests().size();
    const auto list = snippets(parts_of_client, parts_for(row.platform));
    EXPECT_EQ(list.observed(observer), "0");
    EXPECT_EQ(list.sent(lowered(fgen::SnippetsIntent{fgen::SnippetsIntent::appeared{}})), "0");
    const auto shown = until<SnippetsScreen>(list, observer, [](const auto& state) {
      return std::holds_alternative<fgen::SnippetsBody::rows>(state.body.value);
    });
    EXPECT_EQ(shown.placeholder, row.placeholder);
    const auto sent = requests();
    const auto listing = std::find_if(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end(),
                                      [](const std::string& line) { return line.starts_with("GET /v1/snippets?"); });
    ASSERT_NE(listing, sent.end()) << ::testing::PrintToString(sent);
    EXPECT_NE(listing->find("limit=100"), std::string::npos) << *listing;
    observer += 2;
  }
}

TEST_F(ContentScreens, TheTemplatesScreenReadsTheLibraryAndTheProfession) {
  const auto& parts_of_client = client([](const RecordedRequest& request) {
    if (request.target.starts_with("/v1/templates")) return HttpReply::with_status(200, samples::templates_response(3));
    return refused(request);
  });
  const auto pane = templates(parts_of_client, parts_for(pg::Platform::macos));
  EXPECT_EQ(pane.sent(lowered(fgen::TemplatesIntent{fgen::TemplatesIntent::appeared{}})), "0");
  EXPECT_EQ(pane.observed(11), "0");
  until<TemplatesScreen>(
      pane, 11, [](const auto& shown) { return std::holds_alternative<fgen::TemplatesBody::list>(shown.body.value); });
  wait_for_requests(2);
  const auto sent = requests();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "GET /v1/templates"), sent.end());
  // With nothing recorded, the profession is read from the server.
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string& line) {
    return line.starts_with("GET /v1/bootstrap") || line.starts_with("GET /v1/preferences");
  })) << ::testing::PrintToString(sent);
}

TEST_F(ContentScreens, TheAccountReadsTheBootstrapThenTheEmailThroughTheIdentity) {
  const auto& parts_of_client = client([](const RecordedRequest& request) {
    if (request.target.starts_with("/v1/bootstrap")) {
      namespace bootstrap = client::testing::bootstrap_samples;
      return HttpReply::with_status(
          200, bootstrap::body("[" + bootstrap::device(bootstrap::kFirstDevice) + "]",
                               R"(,"policyContract":"api-policy-2")" + std::string(bootstrap::kCapabilities)));
    }
    return refused(request);
  });
  identity_->email = "ada@velunor.example";
  const auto pane = account(parts_of_client, parts_for(pg::Platform::macos));
  EXPECT_EQ(pane.observed(43), "0");
  EXPECT_EQ(pane.sent(lowered(fgen::AccountIntent::shown)), "0");
  until<AccountScreen>(
      pane, 43, [](const auto& shown) { return shown.subtitle == std::optional<std::string>("ada@velunor.example"); });
  const auto sent = requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(sent.back().starts_with("GET /v1/bootstrap")) << sent.back();
}

TEST_F(ContentScreens, TheAccountsFailedReadReachesTheServiceBanner) {
  // The server does not know this device: the banner sends the shell to
  // enrol it.
  const auto& parts_of_client = client([](const RecordedRequest&) {
    return HttpReply::with_status(401, R"({"_tag":"DeviceProofRejected","reason":"unknownDevice"})");
  });
  const auto navigator = std::make_shared<features::testing::RecordingNavigator>();
  const auto parts = parts_for(pg::Platform::macos, navigator);
  const auto pane = account(parts_of_client, parts);
  EXPECT_EQ(pane.sent(lowered(fgen::AccountIntent::shown)), "0");
  EXPECT_EQ(navigator->opened.wait_for(1), std::vector{features::ports::ShellDestination::enrollment});
  const auto sent = requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(sent[0].starts_with("GET /v1/bootstrap")) << sent[0];
}

TEST_F(ContentScreens, ReleasingTheLastHandleEndsTheHostTask) {
  auto gone = std::make_shared<std::latch>(1);
  auto parts = parts_for(pg::Platform::macos, std::make_shared<DroppedNavigator>(gone));
  auto made = DictionaryScreen::spawn(runtime_->handle(), std::nullopt, parts);
  const auto handle = handed(std::move(made));
  made.reset();
  const Exports screen{handle, VELUNOR_EXPORTS(dictionaryscreen)};
  EXPECT_EQ(screen.observed(11), "0");
  EXPECT_EQ(screen.current(), 1u);
  parts.navigator.reset();
  screen.release();
  gone->wait();  // the pane, and with it its ports, is gone
}

TEST_F(ContentScreens, AProblemReportCarriesTheDiagnosticsTheCoreRecorded) {
  const std::string receipt =
      R"({"reportId":"7d444840-9dc0-41d7-b2f1-8b4b2c6e7f10","status":"received","createdAt":"2026-01-02T03:04:05Z"})";
  const auto& parts_of_client = client([&](const RecordedRequest& request) {
    if (request.method == "POST" && request.target == "/v1/problem-reports") {
      return HttpReply::with_status(201, receipt);
    }
    return refused(request);
  });
  auto parts = parts_for(pg::Platform::macos);
  parts.context = std::make_shared<features::context::AppContext>(
      features::context::AppContext(pg::Platform::macos, features::links::Links{})
          .with_build(features::context::BuildFacts{"1.4.0", "812", "14.5"}));
  const auto diagnostics = std::make_shared<client::diagnostics::RecentDiagnostics>();
  const std::string session = "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b";
  diagnostics->record_session(ffi::testing::decoded<pg::SessionId>("\"" + session + "\""));
  const Exports pane = kept({handed(ProblemReportScreen::spawn(runtime_->handle(), parts_of_client, parts,
                                                               banner(parts)->link(), diagnostics)),
                             VELUNOR_EXPORTS(problemreportscreen)});
  using Intent = fgen::ProblemReportIntent;
  EXPECT_EQ(pane.observed(61), "0");
  EXPECT_EQ(pane.sent(lowered(Intent{Intent::opened{}})), "0");
  EXPECT_EQ(pane.sent(lowered(Intent{Intent::typed{"It stopped."}})), "0");
  EXPECT_EQ(pane.sent(lowered(Intent{Intent::preview{}})), "0");
  until<ProblemReportScreen>(pane, 61, [](const auto& shown) { return shown.heading == "What will be sent"; });
  EXPECT_EQ(pane.sent(lowered(Intent{Intent::send{}})), "0");
  until<ProblemReportScreen>(pane, 61, [](const auto& shown) { return shown.heading == "Report sent"; });
  const auto all = server_.requests();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().target, "/v1/problem-reports");
  EXPECT_NE(all.back().body.find(session), std::string::npos) << all.back().body;
}

// The reply handles the shell's chooser was handed, in order.
std::vector<std::uint64_t>* choices = nullptr;

// A bridge over a shell chooser that keeps the reply handles it is handed
// in `handed`.
settings::ChooserBridge handing_to(std::vector<std::uint64_t>& handed) {
  choices = &handed;
  static const AppChooserCallbackTable chooser_table{
      slot_free, slot_clone,
      [](std::uint64_t, std::uint64_t reply, std::int8_t*, CoreCallStatus*) { choices->push_back(reply); }};
  velunor_ffi_fn_init_callback_vtable_appchooser(&chooser_table);
  return settings::ChooserBridge(Converter<std::shared_ptr<gen::AppChooser>>::lift(21));
}

TEST(ChooserBridge, TheFirstAnswerReachesTheScreenAndAReplyDroppedUnansweredAnswersNone) {
  std::vector<std::uint64_t> handed_replies;
  settings::ChooserBridge bridge = handing_to(handed_replies);
  EXPECT_EQ(bridge.debug_form(), "ChooserBridge");

  std::vector<std::optional<std::string>> answers;
  const auto chosen = [&](std::optional<std::string> answer) { answers.push_back(std::move(answer)); };
  bridge.choose(chosen);
  bridge.choose(chosen);
  ASSERT_EQ(handed_replies.size(), 2u);
  EXPECT_TRUE(answers.empty()) << "the shell answers later";

  CoreCallStatus status{};
  const auto finish = [&](std::uint64_t reply, const Bytes& bundle_id) {
    velunor_ffi_fn_method_choosereply_finish(velunor_ffi_fn_clone_choosereply(reply, &status), shell_buffer(bundle_id),
                                             &status);
    return outcome(status);
  };
  EXPECT_EQ(finish(handed_replies[0], ffi::testing::bytes({{1}, ffi::testing::text("com.example.notes")})), "0");
  EXPECT_EQ(finish(handed_replies[0], ffi::testing::bytes({{1}, ffi::testing::text("com.example.mail")})), "0");
  EXPECT_TRUE(finish(handed_replies[0], {7}).starts_with("2 Failed to convert arg 'bundle_id':"));
  velunor_ffi_fn_free_choosereply(handed_replies[0], &status);
  // The shell lets the second go without a word.
  velunor_ffi_fn_free_choosereply(handed_replies[1], &status);
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"com.example.notes", std::nullopt}));
  choices = nullptr;
}

TEST(ChooserBridge, AReplyIsCancelledOnceAnsweredOrOnceItsScreenStoppedWaiting) {
  std::vector<std::uint64_t> handed_replies;
  settings::ChooserBridge bridge = handing_to(handed_replies);

  std::vector<std::optional<std::string>> answers;
  std::atomic<bool> screen_waits{true};
  for (int i = 0; i < 2; ++i) {
    bridge.choose(features::settings::AppChooser::Reply(
        [&](std::optional<std::string> answer) { answers.push_back(std::move(answer)); },
        [&] { return screen_waits.load(); }));
  }
  ASSERT_EQ(handed_replies.size(), 2u);
  CoreCallStatus status{};
  const auto cancelled = [&](std::uint64_t reply) {
    const auto answer =
        velunor_ffi_fn_method_choosereply_is_cancelled(velunor_ffi_fn_clone_choosereply(reply, &status), &status);
    EXPECT_EQ(outcome(status), "0");
    return answer;
  };
  EXPECT_EQ(cancelled(handed_replies[0]), 0);
  EXPECT_EQ(cancelled(handed_replies[1]), 0);

  velunor_ffi_fn_method_choosereply_finish(velunor_ffi_fn_clone_choosereply(handed_replies[0], &status),
                                           shell_buffer(ffi::testing::bytes({{0}})), &status);
  EXPECT_EQ(cancelled(handed_replies[0]), 1) << "answered";
  EXPECT_EQ(cancelled(handed_replies[1]), 0);
  screen_waits = false;
  EXPECT_EQ(cancelled(handed_replies[1]), 1) << "nobody waits any more";
  for (const auto handle : handed_replies) velunor_ffi_fn_free_choosereply(handle, &status);
  EXPECT_EQ(answers.size(), 2u) << "the answer and the one let go of";
  choices = nullptr;
}

}  // namespace velunor::ffi::screens::content::content_screens_test
