#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorCore/generated/http_hook_objects.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/dictionary_views.hpp"
#include "VelunorPresentation/snippets_views.hpp"
#include "core/main_thread.hpp"
#include "kit_probe.hpp"
#include "core_road.hpp"
#include "support/bootstrap_samples.hpp"
#include "support/library_samples.hpp"

namespace VelunorPresentation::library_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace library = ::velunor::client::testing::library_samples;
using namespace VelunorCore;

using Testing::bytesOf;

// The text of a one-field JSON body's string member, as the client sends it.
std::string member(const std::vector<std::uint8_t>& body, const std::string& name) {
  const std::string text(body.begin(), body.end());
  const auto at = text.find("\"" + name + "\":\"");
  if (at == std::string::npos) return {};
  const auto start = at + name.size() + 4;
  return text.substr(start, text.find('"', start) - start);
}

// The harness's hook as a small dictionary and snippets service: it enrolls
// the device, answers the bootstrap, lists what it holds, adds, renames and
// deletes words, and fails deletions as an unreachable server while
// `failDeletes` is set.
class LibraryHook final : public HttpTransportHook, public Testing::HeardRequests {
 public:
  std::expected<void, BoundaryError<PortFailure>> send(const std::shared_ptr<HttpRequest>& request,
                                                       const std::shared_ptr<HttpReply>& reply) override {
    const auto method = request->method();
    const auto target = request->target();
    const auto path = request->path();
    heard(method + " " + target);
    std::lock_guard lock(mutex_);
    const std::string wordPath = "/v1/dictionary/";
    if (Testing::answeredAccount(*request, *reply)) return {};
    if (method == "GET" && target.starts_with("/v1/dictionary")) {
      std::vector<std::string> items;
      for (const auto& [n, phrase] : words_) items.push_back(library::entry(n, phrase));
      reply->finish(HttpAnswer{200, bytesOf(library::page(items, std::nullopt, static_cast<int>(items.size())))});
    } else if (method == "POST" && path == "/v1/dictionary") {
      words_.emplace_back(++last_, member(request->body(), "phrase"));
      reply->finish(HttpAnswer{201, bytesOf(library::entry(words_.back().first, words_.back().second))});
    } else if (method == "PATCH" && path.starts_with(wordPath)) {
      for (auto& [n, phrase] : words_) {
        if (path == wordPath + library::id(n)) {
          phrase = member(request->body(), "phrase");
          reply->finish(HttpAnswer{200, bytesOf(library::entry(n, phrase))});
          return {};
        }
      }
      reply->finish(HttpAnswer{404, bytesOf(R"({"_tag":"NotFound"})")});
    } else if (method == "DELETE" && path.starts_with(wordPath)) {
      if (failDeletes) {
        reply->fail(VelunorShellSupport::TransportFailure::unavailable);
        return {};
      }
      std::erase_if(words_, [&](const auto& word) { return path == wordPath + library::id(word.first); });
      reply->finish(HttpAnswer{204, {}});
    } else if (method == "GET" && target.starts_with("/v1/snippets")) {
      reply->finish(
          HttpAnswer{200, bytesOf(library::page({library::snippet(1, "sign off", "Kind regards")}, std::nullopt, 1))});
    } else {
      reply->finish(HttpAnswer{404, bytesOf(R"({"_tag":"NotFound"})")});
    }
    return {};
  }

  std::atomic<bool> failDeletes{false};

 private:
  std::mutex mutex_;
  std::vector<std::pair<int, std::string>> words_{{1, "alpha"}};
  int last_ = 1;
};

template <typename Intent, typename Control>
std::optional<std::string> controlFor(const std::vector<Control>& controls) {
  for (const auto& control : controls) {
    if (std::holds_alternative<Intent>(control.intent.value)) return control.id;
  }
  return std::nullopt;
}

const DictionaryRow* rowOf(const DictionaryState& state, const std::string& phrase) {
  const auto* rows = std::get_if<DictionaryBody::rows>(&state.body.value);
  if (rows == nullptr) return nullptr;
  for (const auto& row : rows->entries) {
    if (row.phrase == phrase) return &row;
  }
  return nullptr;
}

// The dictionary and snippets panes over the screens of a test core whose
// every request goes to the library hook.
struct LibraryRoad : Testing::CoreRoad<LibraryHook> {
  void dropStores() override {
    dictionary.reset();
    snippets.reset();
  }
  void showDictionary() {
    main.run([&] {
      dictionary = dictionaryStore(main.queue, *core->dictionaryScreen());
      heard(dictionary);
      window = std::make_unique<Views::ViewWindow>(main.queue, clock, "dictionary", [this] {
        return DictionaryPane{dictionary, main.queue, &announcer}.body();
      });
      dictionary->send({DictionaryIntent::appeared{}});
    });
  }
  void showSnippets() {
    main.run([&] {
      snippets = snippetsStore(main.queue, *core->snippetsScreen());
      heard(snippets);
      window = std::make_unique<Views::ViewWindow>(main.queue, clock, "snippets", [this] {
        return SnippetsPane{snippets, main.queue, &announcer}.body();
      });
      snippets->send({SnippetsIntent::appeared{}});
    });
  }
  bool shows(const std::string& identifier) {
    return onProbe([&](Views::Probe& probe) { return probe.exists(identifier); });
  }
  std::size_t drawnTimes(const std::string& text) {
    return main.run(
        [&] { return static_cast<std::size_t>(std::ranges::count(Testing::drawnTexts(window->root()), text)); });
  }
  DictionaryState words() {
    return main.run([&] { return dictionary->state(); });
  }

  std::shared_ptr<DictionaryStore> dictionary;
  std::shared_ptr<SnippetsStore> snippets;
};

TEST_F(LibraryRoad, TheDictionaryIsSearchedAsTypedAndAWordIsAddedEditedAndDeletedAfterAFailedTry) {
  showDictionary();
  ASSERT_TRUE(waitUntil([&] { return rowOf(dictionary->state(), "alpha") != nullptr; }));

  // Each keystroke is an intent, and the field never jumps back while the
  // core catches up.
  const std::vector<std::string> typed{"a", "al", "alp"};
  ASSERT_TRUE(onProbe([](Views::Probe& probe) { return probe.focus("dictionary.search"); }));
  for (const auto& text : typed) {
    EXPECT_EQ(onProbe([&](Views::Probe& probe) {
                probe.type("dictionary.search", text);
                return probe.text("dictionary.search");
              }),
              text);
  }
  ASSERT_TRUE(waitUntil([&] { return dictionary->state().searchText == "alp"; }));
  EXPECT_EQ(onProbe([](Views::Probe& probe) { return probe.text("dictionary.search"); }), "alp");
  onProbe([](Views::Probe& probe) {
    probe.type("dictionary.search", "");
    probe.blur();
    return true;
  });
  ASSERT_TRUE(waitUntil([&] { return dictionary->state().searchText.empty() && rowOf(dictionary->state(), "alpha"); }));

  // A word added through the sheet.
  EXPECT_TRUE(press("dictionary.add"));
  ASSERT_TRUE(waitUntil([&] { return dictionary->state().sheet.has_value() && drawn("dictionary.sheet.spelling"); }));
  EXPECT_TRUE(onProbe([](Views::Probe& probe) { return probe.type("dictionary.sheet.spelling", "Kubernetes"); }));
  ASSERT_TRUE(waitUntil([&] {
    const auto& sheet = dictionary->state().sheet;
    return sheet && sheet->text == "Kubernetes" && controlFor<DictionaryIntent::save>(sheet->controls);
  }));
  const auto save = controlFor<DictionaryIntent::save>(words().sheet->controls);
  EXPECT_TRUE(press(*save));
  ASSERT_TRUE(waitUntil([&] { return !dictionary->state().sheet && rowOf(dictionary->state(), "Kubernetes"); }));
  EXPECT_FALSE(shows("dictionary.sheet.spelling")) << "the core closed the sheet";
  EXPECT_EQ(hook->count("POST /v1/dictionary"), 1U);

  // Edited through the same sheet.
  EXPECT_TRUE(press(rowOf(words(), "Kubernetes")->edit.id));
  ASSERT_TRUE(waitUntil([&] { return dictionary->state().sheet && dictionary->state().sheet->text == "Kubernetes"; }));
  EXPECT_TRUE(onProbe([](Views::Probe& probe) { return probe.type("dictionary.sheet.spelling", "Kubectl"); }));
  ASSERT_TRUE(waitUntil([&] {
    const auto& sheet = dictionary->state().sheet;
    return sheet && sheet->text == "Kubectl" && controlFor<DictionaryIntent::save>(sheet->controls);
  }));
  EXPECT_TRUE(press(*controlFor<DictionaryIntent::save>(words().sheet->controls)));
  ASSERT_TRUE(waitUntil([&] { return !dictionary->state().sheet && rowOf(dictionary->state(), "Kubectl"); }));

  // Deleted after the question, first failing with its notice and retry.
  hook->failDeletes = true;
  EXPECT_TRUE(press(rowOf(words(), "Kubectl")->delete_.id));
  ASSERT_TRUE(waitUntil([&] { return dictionary->state().asking && dictionary->state().confirmation; }));
  const auto confirm = controlFor<DictionaryIntent::confirmDelete>(words().confirmation->controls);
  ASSERT_TRUE(confirm);
  ASSERT_TRUE(waitUntil([&] { return drawn(*confirm); }));
  EXPECT_TRUE(press(*confirm));
  // The platform closes the dialog after the press.
  onProbe([](Views::Probe& probe) { return probe.dismiss(); });
  ASSERT_TRUE(waitUntil([&] {
    const auto& state = dictionary->state();
    return !state.asking && !state.notices.empty() && controlFor<DictionaryIntent::deleteAgain>(state.controls);
  }));
  const auto failed = words();
  EXPECT_TRUE(rowOf(failed, "Kubectl")) << "the word stays";
  ASSERT_FALSE(failed.notices.empty());
  for (const auto& notice : failed.notices) EXPECT_EQ(drawnTimes(notice), 1U) << notice;
  const auto retry = *controlFor<DictionaryIntent::deleteAgain>(failed.controls);
  ASSERT_TRUE(shows(retry));
  hook->failDeletes = false;
  EXPECT_TRUE(press(retry));
  ASSERT_TRUE(waitUntil([&] { return rowOf(dictionary->state(), "alpha") && !rowOf(dictionary->state(), "Kubectl"); }));
  EXPECT_EQ(hook->count("DELETE /v1/dictionary/"), 2U);
}

TEST_F(LibraryRoad, ANewSnippetTypedIntoTheEditorShowsTheCoresCounterAndNotice) {
  showSnippets();
  ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<SnippetsBody::rows>(snippets->state().body.value); }));
  EXPECT_TRUE(press("snippets.add"));
  ASSERT_TRUE(waitUntil([&] { return snippets->state().editor.has_value() && drawn("snippets.editor.trigger"); }));
  const auto before = main.run([&] { return snippets->state().editor->count; });
  onProbe([](Views::Probe& probe) {
    probe.type("snippets.editor.trigger", "sign off");
    probe.type("snippets.editor.text", "Kind regards");
    return true;
  });
  ASSERT_TRUE(waitUntil([&] {
    const auto& editor = snippets->state().editor;
    return editor && editor->triggerText == "sign off" && editor->expansionText == "Kind regards";
  }));
  const auto typed = main.run([&] { return *snippets->state().editor; });
  EXPECT_NE(typed.count, before) << "the core counted the text";
  EXPECT_EQ(drawnTimes(typed.count), 1U) << "the counter is the core's";
  EXPECT_EQ(onProbe([](Views::Probe& probe) { return probe.text("snippets.editor.text"); }), "Kind regards");

  // Saving a trigger the list already has brings the core's notice.
  const auto save = controlFor<SnippetsIntent::save>(typed.controls);
  ASSERT_TRUE(save);
  EXPECT_TRUE(press(*save));
  ASSERT_TRUE(waitUntil([&] {
    const auto& editor = snippets->state().editor;
    return editor && editor->notice && drawn("snippets.editor.notice");
  }));
  const auto notice = main.run([&] { return *snippets->state().editor->notice; });
  EXPECT_EQ(onProbe([](Views::Probe& probe) { return probe.text("snippets.editor.notice"); }), notice);
}

}  // namespace
}  // namespace VelunorPresentation::library_road_test
