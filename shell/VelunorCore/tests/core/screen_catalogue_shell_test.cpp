// The screen catalogue through the shell binding, on cores of the testing
// library: which cores answer, each kind's fixture document run to visible
// entries on the calling thread, the phone's variants, and a screen case
// the core cannot read.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorCore/core_call.hpp"
#include "VelunorCore/generated/screen_catalogue_converters.hpp"
#include "VelunorCore/generated/screen_values_converters.hpp"
#include "VelunorCore/generated/settings_ports_converters.hpp"
#include "core/core_fixture.hpp"
#include "ports/screen_ports.hpp"
#include "run_awaitable.hpp"

namespace VelunorCore::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Kind {
  ScreenName screen;
  std::string document;
};

const std::vector<Kind> kinds{
    {ScreenName::home, "home.json"},
    {ScreenName::account, "account.json"},
    {ScreenName::problemReport, "problem_report.json"},
    {ScreenName::dictionary, "dictionary.json"},
    {ScreenName::snippets, "snippets.json"},
    {ScreenName::settings, "settings.json"},
    {ScreenName::setup, "setup.json"},
    {ScreenName::bar, "bar.json"},
    {ScreenName::templates, "templates.json"},
};

Bytes document(const std::string& name) {
  const std::string path = std::string(VELUNOR_FIXTURE_DOCUMENTS) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  std::ostringstream text;
  text << file.rdbuf();
  const std::string read = text.str();
  return Bytes(read.begin(), read.end());
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::vector<std::string> ids(const ScreenCatalogue& catalogue) {
  std::vector<std::string> out;
  std::visit(
      [&](const auto& kind) {
        for (const auto& entry : kind.entries) out.push_back(entry.id);
      },
      catalogue.value);
  return out;
}

MicrophoneInputsState microphone() {
  return {"Use",
          "Level",
          "",
          {{MicrophonePick{MicrophonePick::systemDefault{}}, "System default", false}},
          MicrophonePick{MicrophonePick::systemDefault{}},
          false,
          std::nullopt};
}

struct ScreenCatalogueShell : CoreFixture {
  ScreenPorts screens() const {
    return {formatter, std::make_shared<StayingNavigator>(), std::make_shared<ClosedLinks>(), std::nullopt};
  }

  std::shared_ptr<Core> testCore(CopyPlatform platform, bool withScreens) const {
    auto configuration = config(std::nullopt, loopback(9));
    configuration.platform = platform;
    PlatformPorts lent = ports();
    if (withScreens) lent.screens = screens();
    auto made = Core::new_(configuration, lent);
    if (!made) {
      ADD_FAILURE() << "the core was refused";
      return nullptr;
    }
    return kept(std::move(*made));
  }

  std::shared_ptr<PlainShellFormatter> formatter = std::make_shared<PlainShellFormatter>();
};

TEST_F(ScreenCatalogueShell, OnlyATestCoreWithScreensServesTheCatalogue) {
  const auto bar = document("bar.json");
  const auto screenless = testCore(CopyPlatform::macos, false);
  ASSERT_TRUE(screenless);
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.document);
    const auto refused = screenless->testingScreenCatalogue(kind.screen, document(kind.document));
    ASSERT_FALSE(refused);
    ASSERT_NE(refused.error().typed(), nullptr);
    EXPECT_EQ(*refused.error().typed(), CatalogueError::NoScreens);
  }
  EXPECT_EQ(*screenless->testingScreenVisibleCatalogue(ScreenName::bar, bar).error().typed(),
            CatalogueError::NoScreens);
  // The microphone needs no screens.
  const auto entry = screenless->testingMicrophoneVisible("mic", microphone());
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, (ScreenVisibleEntry{"mic",
                                        {"row Use | System default", "row Level \u2014 "},
                                        {"Use", "System default", "Level"},
                                        {},
                                        {"MicrophoneInputCopy level coarse value (cycle f)"}}));
  run(screenless->shutdownCompleted());

  // The client-less core is never a test core.
  const auto made = Core::withoutClient(CopyPlatform::macos, CoreLinks{}, std::nullopt, screens());
  ASSERT_TRUE(made);
  const auto& clientless = *made;
  EXPECT_EQ(*clientless->testingScreenCatalogue(ScreenName::bar, bar).error().typed(), CatalogueError::NotTesting);
  EXPECT_EQ(*clientless->testingScreenVisibleCatalogue(ScreenName::bar, bar).error().typed(),
            CatalogueError::NotTesting);
  EXPECT_EQ(*clientless->testingMicrophoneVisible("mic", microphone()).error().typed(), CatalogueError::NotTesting);
  run(clientless->shutdownCompleted());
}

TEST_F(ScreenCatalogueShell, EveryKindsDocumentGivesItsVisibleEntriesOnTheCallingThread) {
  const auto core = testCore(CopyPlatform::macos, true);
  ASSERT_TRUE(core);
  for (std::size_t at = 0; at < kinds.size(); ++at) {
    const auto& kind = kinds[at];
    SCOPED_TRACE(kind.document);
    const auto catalogue = core->testingScreenCatalogue(kind.screen, document(kind.document));
    ASSERT_TRUE(catalogue) << (catalogue.error().internal() ? catalogue.error().internal()->description() : "typed");
    EXPECT_EQ(catalogue->value.index(), at);
    const auto visible = core->testingScreenVisibleCatalogue(kind.screen, document(kind.document));
    ASSERT_TRUE(visible);
    std::vector<std::string> visibleIds;
    for (const auto& entry : *visible) visibleIds.push_back(entry.id);
    EXPECT_FALSE(visibleIds.empty());
    EXPECT_EQ(visibleIds, ids(*catalogue));
  }
  // The drivers formatted through the shell's formatter, on this thread.
  const auto callers = formatter->callers();
  EXPECT_FALSE(callers.empty());
  for (const auto& caller : callers) EXPECT_EQ(caller, std::this_thread::get_id());

  // A refused document, then a good one.
  const auto refused = core->testingScreenVisibleCatalogue(ScreenName::home, bytes("{\"cases\": []}"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(*refused.error().typed(), CatalogueError::Fixture);
  const auto small = core->testingScreenVisibleCatalogue(
      ScreenName::bar,
      bytes(R"({"format": "velunor.bar-states.v1", "cases": [{"id": "x", "steps": []}, {"id": "x", "steps": []}]})"));
  ASSERT_TRUE(small);
  ASSERT_EQ(small->size(), 2U);
  EXPECT_EQ((*small)[0], (*small)[1]);
  run(core->shutdownCompleted());
}

// One example of each kind as the shell reads it, made by the real screen
// models from the kept documents.
TEST_F(ScreenCatalogueShell, OneExampleOfEachKindAsVisibleText) {
  struct Example {
    Kind kind;
    ScreenVisibleEntry entry;
  };
  const std::string dash = " \u2014 ";
  const std::vector<Example> examples{
      {{ScreenName::home, "home.json"},
       {"first-week",
        {"# Home", "date 1717243200000", "chip Connected (ok)", "glyph mic velunor", "## Nothing dictated yet",
         "body Open any app, put your cursor in a text field and hold [right \u2325]. Your first week of numbers "
         "will appear here."},
        {"Home", "1717243200000", "Connected", "Nothing dictated yet",
         "Open any app, put your cursor in a text field and hold right \u2325. Your first week of numbers will "
         "appear here."},
        {"Home"},
        {}}},
      {{ScreenName::account, "account.json"},
       {"ready",
        {"# Account" + dash + "ada@example.com | [x] Sign out (account.signOut)",
         "row Your account" + dash +
             "Your Macs and account deletion are on the Velunor website. "
             "(account.website.row) | [x] Manage account (account.manageAccount)",
         "group Diagnostics",
         "fact Velunor: Version 1.4.0 (812) \u00b7 Speaks protocol 1 (account.diagnostics.version)",
         "fact Velunor's service: Speaks protocol 2, accepts Velunor 1.2.0 or later (account.diagnostics.service)",
         "fact Connection: Connected (account.diagnostics.connection)",
         "fact Microphone: Allowed (account.diagnostics.microphone)",
         "fact Accessibility: On (account.diagnostics.accessibility)",
         "[x] Report a problem\u2026 (account.reportProblem)"},
        // The e-mail first, then again where the pane shows it.
        {"ada@example.com", "Account", "ada@example.com", "Sign out", "Your account",
         "Your Macs and account deletion are on the Velunor website.", "Manage account", "Diagnostics", "Velunor",
         "Version 1.4.0 (812) \u00b7 Speaks protocol 1", "Velunor's service",
         "Speaks protocol 2, accepts Velunor 1.2.0 or later", "Connection", "Connected", "Microphone", "Allowed",
         "Accessibility", "On", "Report a problem\u2026"},
        {"Account"},
        {}}},
      {{ScreenName::problemReport, "problem_report.json"},
       {"sent",
        {"window Report a problem", "# Report sent", "sent Its reference is 7d444840-9dc0-41d7-b2f1-8b4b2c6e7f10.",
         "[x] Done (report.done)"},
        {"Report sent", "Its reference is 7d444840-9dc0-41d7-b2f1-8b4b2c6e7f10.", "Done"},
        {"Report sent"},
        {}}},
      {{ScreenName::dictionary, "dictionary.json"},
       {"reading",
        {"# Dictionary", "search \"Find a word\" = \"\" (disabled)", "[ ] Add a word (dictionary.add)",
         "spinner \"Reading your dictionary\""},
        {"Dictionary", "Find a word", "Add a word", "Reading your dictionary"},
        {"Dictionary"},
        {}}},
      {{ScreenName::snippets, "snippets.json"},
       {"reading",
        {"# Snippets", "intro Say a short phrase, get a long one: an address, a calendar link, a standard reply.",
         "search \"Find a snippet\" = \"\" (disabled)", "[ ] New snippet (snippets.add)",
         "spinner \"Reading your snippets\""},
        {"Snippets", "Say a short phrase, get a long one: an address, a calendar link, a standard reply.",
         "Find a snippet", "New snippet", "Reading your snippets"},
        {"Snippets"},
        {}}},
      {{ScreenName::settings, "settings.json"},
       {"general",
        {"# General", "row Open Velunor when I log in | (off)",
         "row English locale" + dash +
             "Controls spelling and punctuation. More languages are planned after v1. | "
             "<English (UK)> English (US)",
         "row Play a sound when dictation starts and stops | (off)", "## Dictation bar", "row Position | <Bottom> Top",
         "row Show what I'm saying as I say it" + dash +
             "Turn off if you'd rather no one read over your shoulder. | (on)",
         "row Hide the bar when I'm not dictating | (off)"},
        // The locale lists its chosen option, the position all of them.
        {"Open Velunor when I log in", "English locale",
         "Controls spelling and punctuation. More languages are planned after v1.", "English (UK)",
         "Play a sound when dictation starts and stops", "Dictation bar", "Position", "Bottom", "Top",
         "Show what I'm saying as I say it", "Turn off if you'd rather no one read over your shoulder.",
         "Hide the bar when I'm not dictating"},
        {},
        {"SettingsPane.title (shell heading, cycle f)"}}},
      {{ScreenName::setup, "setup.json"},
       {"welcome",
        {"Talk instead of typing",
         "Hold one key, say what you mean, and Velunor writes it properly into whatever app you're in.",
         "Continue with Google", "Continue with Apple", "Continue with email",
         "By continuing you agree to the terms and the privacy notice.", "Privacy notice", "Terms"},
        {"Talk instead of typing",
         "Hold one key, say what you mean, and Velunor writes it properly into whatever app you're in.",
         "Continue with Google", "Continue with Apple", "Continue with email",
         "By continuing you agree to the terms and the privacy notice.", "Privacy notice", "Terms"},
        {},
        {}}},
      {{ScreenName::bar, "bar.json"},
       {"rejected",
        {"Velunor couldn't access this password field", "Bank"},
        {"Velunor couldn't access this password field", "Bank"},
        {},
        {}}},
      {{ScreenName::templates, "templates.json"},
       {"reading",
        {"# Templates", "subtitle Say it messy. Velunor lays it out your way.", "spinner \"Reading your templates\""},
        {"Templates", "Say it messy. Velunor lays it out your way.", "Reading your templates"},
        {"Templates"},
        {}}},
  };
  const auto core = testCore(CopyPlatform::macos, true);
  ASSERT_TRUE(core);
  for (const auto& [kind, expected] : examples) {
    SCOPED_TRACE(kind.document);
    const auto visible = core->testingScreenVisibleCatalogue(kind.screen, document(kind.document));
    ASSERT_TRUE(visible);
    const auto found = std::find_if(visible->begin(), visible->end(),
                                    [&](const ScreenVisibleEntry& entry) { return entry.id == expected.id; });
    ASSERT_NE(found, visible->end()) << expected.id;
    EXPECT_EQ(found->snapshotLines, expected.snapshotLines);
    EXPECT_EQ(found->strings, expected.strings);
    EXPECT_EQ(found->headings, expected.headings);
    EXPECT_EQ(found->shellOwned, expected.shellOwned);
  }
  run(core->shutdownCompleted());
}

TEST_F(ScreenCatalogueShell, ThePhoneCoreRunsThePhoneVariants) {
  const auto mac = testCore(CopyPlatform::macos, true);
  const auto windows = testCore(CopyPlatform::windows, true);
  const auto phone = testCore(CopyPlatform::ios, true);
  ASSERT_TRUE(mac && windows && phone);
  for (const auto screen : {ScreenName::settings, ScreenName::setup}) {
    const auto text = document(screen == ScreenName::settings ? "settings.json" : "setup.json");
    const auto onMac = mac->testingScreenCatalogue(screen, text);
    const auto onWindows = windows->testingScreenCatalogue(screen, text);
    const auto onPhone = phone->testingScreenCatalogue(screen, text);
    ASSERT_TRUE(onMac && onWindows && onPhone);
    EXPECT_EQ(*onWindows, *onMac);
    EXPECT_NE(ids(*onPhone), ids(*onMac));
  }
  for (const auto& core : {mac, windows, phone}) run(core->shutdownCompleted());
}

TEST_F(ScreenCatalogueShell, AScreenCaseOutsideTheKindsIsRefusedWhenRead) {
  const auto core = testCore(CopyPlatform::macos, true);
  ASSERT_TRUE(core);
  for (const std::uint8_t number : {0, 10}) {
    SCOPED_TRACE(int(number));
    const auto failed = coreCallWithError<CatalogueError>(
        [&](CoreCallStatus* status) {
          return velunor_ffi_fn_method_core_testing_screen_catalogue(core->boundaryCloneHandle(),
                                                                     coreBufferFrom(Bytes{0, 0, 0, number}),
                                                                     coreBufferFrom(document("bar.json")), status);
        },
        [](CoreBuffer result) { return liftBuffer<ScreenCatalogue>(result); });
    ASSERT_FALSE(failed);
    ASSERT_NE(failed.error().internal(), nullptr);
    const auto& description = failed.error().internal()->description();
    EXPECT_TRUE(description.starts_with("Failed to convert arg 'screen':")) << description;
  }
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing
