#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/client_handles_objects.hpp"
#include "VelunorCore/generated/http_hook_objects.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/practice_field_views.hpp"
#include "VelunorPresentation/templates_views.hpp"
#include "core_road.hpp"
#include "kit_probe.hpp"
#include "support/library_samples.hpp"

namespace VelunorPresentation::templates_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace library = ::velunor::client::testing::library_samples;
using namespace VelunorCore;

using Testing::bytesOf;

// The one starter the service offers: an email layout with one heading.
constexpr int kStarter = 90;
std::string starterJson() {
  return R"({"templateId":")" + library::id(kStarter) +
         R"(","name":"Email","starter":"email","traits":[],"headings":["Summary"],"alwaysInclude":[],"wording":"keep","automaticIn":[]})";
}

// The library as stored, with its revision one past the one it was sent with.
std::string nextRevision(std::string sent) {
  const std::string key = "\"revision\":";
  const auto at = sent.find(key);
  if (at == std::string::npos) return sent;
  const auto start = at + key.size();
  auto end = start;
  while (end < sent.size() && sent[end] >= '0' && sent[end] <= '9') ++end;
  return sent.replace(start, end - start, std::to_string(std::stoll(sent.substr(start, end - start)) + 1));
}

// The harness's hook as a small templates service: it enrolls the device,
// answers the bootstrap and the preferences, reads the library with its
// starter and stores each library it is sent, keeping the bodies.
class TemplatesHook final : public HttpTransportHook {
 public:
  std::expected<void, BoundaryError<PortFailure>> send(const std::shared_ptr<HttpRequest>& request,
                                                       const std::shared_ptr<HttpReply>& reply) override {
    const auto method = request->method();
    std::lock_guard lock(mutex_);
    if (Testing::answeredAccount(*request, *reply)) return {};
    if (method == "GET" && request->path() == "/v1/templates") {
      reply->finish(HttpAnswer{200, bytesOf(answer())});
    } else if (method == "PUT" && request->path() == "/v1/templates") {
      const auto body = request->body();
      saved_.emplace_back(body.begin(), body.end());
      library_ = nextRevision(saved_.back());
      reply->finish(HttpAnswer{200, bytesOf(answer())});
    } else {
      reply->finish(HttpAnswer{404, bytesOf(R"({"_tag":"NotFound"})")});
    }
    return {};
  }

  // The libraries sent to be stored, in order.
  std::vector<std::string> saved() const {
    std::lock_guard lock(mutex_);
    return saved_;
  }

 private:
  std::string answer() const { return R"({"library":)" + library_ + R"(,"starters":[)" + starterJson() + "]}"; }

  mutable std::mutex mutex_;
  std::string library_ = R"({"revision":1,"templates":[],"learned":[],"switches":[]})";
  std::vector<std::string> saved_;
};

const TemplatesList* listOf(const TemplatesState& state) {
  const auto* list = std::get_if<TemplatesBody::list>(&state.body.value);
  return list != nullptr && !state.refreshing ? &list->value : nullptr;
}

const TemplateEditor* editorOf(const TemplatesState& state) {
  const auto* editor = std::get_if<TemplatesBody::editor>(&state.body.value);
  return editor != nullptr ? &editor->value : nullptr;
}

bool contains(const std::string& text, const std::string& wanted) { return text.find(wanted) != std::string::npos; }

// The templates pane over the templates screen of a test core whose every
// request goes to the templates hook.
struct TemplatesRoad : Testing::CoreRoad<TemplatesHook> {
  void dropStores() override { templates.reset(); }
  void show() {
    main.run([&] {
      auto screen = core->templatesScreen(screens.lent<VelunorCore::testing::IdleChooser>(),
                                          screens.lent<VelunorCore::testing::NoAppNames>());
      ASSERT_TRUE(screen);
      templates = templatesStore(main.queue, *screen);
      heard(templates);
      window = std::make_unique<Views::ViewWindow>(main.queue, clock, "templates", [this] {
        return TemplatesPane{templates, main.queue, &announcer}.body();
      });
      templates->send({TemplatesIntent::appeared{}});
    });
  }
  bool type(const std::string& identifier, const std::string& text) {
    return onProbe([&](Views::Probe& probe) { return probe.type(identifier, text); });
  }
  std::string text(const std::string& identifier) {
    return onProbe([&](Views::Probe& probe) { return probe.text(identifier); });
  }
  std::vector<Views::Utf16TextRange> painted() {
    const auto hosted = Testing::findAll(
        window->root(), [](const Views::Element& e) { return e.node.kind == Views::NodeKind::hostedText; });
    if (hosted.size() != 1) return {};
    std::vector<Views::Utf16TextRange> out;
    for (const auto& run :
         dynamic_cast<PracticeTextView&>(*hosted.front()->node.hosted).layoutManager()->temporaryBackgrounds()) {
      out.push_back(run.range);
    }
    return out;
  }

  std::shared_ptr<TemplatesStore> templates;
};

TEST_F(TemplatesRoad, AStarterIsAdoptedEditedWithAMarkedPreviewSavedAndDeleted) {
  const std::string id = library::id(kStarter);
  const std::string addLine = "templates.editor.addLine";
  const std::string preview = "templates.editor.preview.field";
  show();
  ASSERT_TRUE(waitUntil([&] {
    const auto* list = listOf(templates->state());
    return list && list->starters.size() == 1 && drawn("templates.use.email");
  }));

  // Adopted: the starter becomes the first own template.
  EXPECT_TRUE(press("templates.use.email"));
  ASSERT_TRUE(waitUntil([&] {
    const auto* list = listOf(templates->state());
    return list && list->mine.size() == 1 && drawn("templates.edit." + id);
  }));
  ASSERT_EQ(hook->saved().size(), 1U);
  EXPECT_TRUE(contains(hook->saved()[0], R"("starter":"email")")) << hook->saved()[0];

  // Opened in the editor with the starter's heading.
  EXPECT_TRUE(press("templates.edit." + id));
  ASSERT_TRUE(waitUntil([&] {
    const auto* editor = editorOf(templates->state());
    return editor && editor->headings.size() == 1 && drawn("templates.editor.heading.0");
  }));
  EXPECT_EQ(text("templates.editor.heading.0"), "Summary");

  // A trait turned on.
  const auto trait = "templates.editor.trait.shortParagraphs";
  EXPECT_TRUE(press(trait));
  ASSERT_TRUE(waitUntil([&] {
    const auto* editor = editorOf(templates->state());
    return editor && editor->traits.at(1).kind == TemplateTrait::shortParagraphs && editor->traits.at(1).on;
  }));

  // The heading renamed, the field showing what was typed all along.
  EXPECT_TRUE(type("templates.editor.heading.0", "Overview"));
  ASSERT_TRUE(waitUntil([&] {
    const auto* editor = editorOf(templates->state());
    return editor && editor->headings.at(0).text == "Overview";
  }));
  EXPECT_EQ(text("templates.editor.heading.0"), "Overview");

  // A line added with Return; the field empties once the core has it.
  EXPECT_TRUE(
      onProbe([&](Views::Probe& probe) { return probe.type(addLine, "Kind regards") && probe.submit(addLine); }));
  ASSERT_TRUE(waitUntil([&] {
    const auto* editor = editorOf(templates->state());
    return editor && editor->lines.size() == 1 && editor->lines[0].text == "Kind regards";
  }));
  EXPECT_EQ(text(addLine), "");

  // A preview typed: the line it always adds is marked once the core's
  // text is the field's, in UTF-16 units.
  EXPECT_TRUE(press("templates.editor.tryVoice"));
  ASSERT_TRUE(waitUntil([&] {
    const auto* editor = editorOf(templates->state());
    return editor && editor->preview && drawn(preview);
  }));
  // The emoji outside the Basic Multilingual Plane is two units.
  const std::string typed = "Dear Sam \xF0\x9F\x98\x80,\nKind regards";
  EXPECT_TRUE(type(preview, typed));
  ASSERT_TRUE(waitUntil([&] {
    const auto* editor = editorOf(templates->state());
    return editor && editor->preview && editor->preview->text == typed && !painted().empty();
  }));
  EXPECT_EQ(main.run([&] { return painted(); }), (std::vector<Views::Utf16TextRange>{{13, 12}}));
  EXPECT_EQ(text(preview), typed);

  // Saved: the core stores the edited template and goes back to the list.
  EXPECT_TRUE(press("templates.editor.save"));
  ASSERT_TRUE(waitUntil([&] {
    const auto* list = listOf(templates->state());
    return list && list->mine.size() == 1 && drawn("templates.delete." + id);
  }));
  ASSERT_EQ(hook->saved().size(), 2U);
  for (const auto* wanted : {R"("Overview")", R"("Kind regards")", R"("shortParagraphs")"}) {
    EXPECT_TRUE(contains(hook->saved()[1], wanted)) << wanted << " in " << hook->saved()[1];
  }

  // Deleted after the question.
  EXPECT_TRUE(press("templates.delete." + id));
  ASSERT_TRUE(waitUntil([&] { return templates->state().confirmation && drawn("templates.confirmDelete"); }));
  EXPECT_TRUE(press("templates.confirmDelete"));
  // The platform closes the dialog after the press.
  onProbe([](Views::Probe& probe) { return probe.dismiss(); });
  ASSERT_TRUE(waitUntil([&] {
    const auto* list = listOf(templates->state());
    return list && list->mine.empty() && !templates->state().confirmation && !drawn("templates.delete." + id);
  }));
  ASSERT_EQ(hook->saved().size(), 3U);
  EXPECT_FALSE(contains(hook->saved()[2], id)) << hook->saved()[2];
}

}  // namespace
}  // namespace VelunorPresentation::templates_road_test
