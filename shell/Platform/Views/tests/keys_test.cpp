#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform::Views {
namespace {

enum class Focused { nothing, fieldWithSubmit, field, editor, hostedWithReturn, hosted };

struct KeyCase {
  const char* name;
  Focused focused;
  bool defaultEnabled;
  bool inSheet;
  const char* key;
  std::vector<std::string> logged;
  std::string text;  // the focused element's text afterwards
};

// A text view that takes Return itself, as a subclass of the platform's does.
class ReturnTaking final : public HostedTextView {
 public:
  explicit ReturnTaking(std::function<void()> onReturn) : onReturn_(std::move(onReturn)) {}
  void insertNewline() override { onReturn_(); }

 private:
  std::function<void()> onReturn_;
};

class EditLog final : public TextViewDelegate {
 public:
  explicit EditLog(std::vector<std::string>& log) : log_(&log) {}
  void textDidChange(HostedTextView&) override { log_->push_back("hosted edit"); }

 private:
  std::vector<std::string>* log_;
};

class KeyRoutingTest : public ::testing::Test, protected Testing::ViewsFixture {};

TEST_F(KeyRoutingTest, ReturnAndEscapeGoWhereTheTableSays) {
  const std::vector<KeyCase> cases = {
      {"field with submit takes Return", Focused::fieldWithSubmit, true, false, "return", {"submit"}, "t"},
      {"field without submit leaves Return to the default", Focused::field, true, false, "return", {"default"}, "t"},
      {"field leaves Escape to the cancel button", Focused::fieldWithSubmit, true, false, "escape", {"cancel"}, "t"},
      {"editor inserts a line break", Focused::editor, true, false, "return", {}, "t\n"},
      {"hosted view with its callback", Focused::hostedWithReturn, true, false, "return", {"hosted return"}, "t"},
      {"hosted view without it inserts a line break", Focused::hosted, true, false, "return", {"hosted edit"}, "t\n"},
      {"nothing focused presses the default", Focused::nothing, true, false, "return", {"default"}, ""},
      {"a disabled default does nothing", Focused::nothing, false, false, "return", {}, ""},
      {"inside a sheet only the sheet's buttons", Focused::nothing, true, true, "return", {"sheet default"}, ""},
      {"inside a sheet Escape is the sheet's", Focused::nothing, true, true, "escape", {"sheet cancel"}, ""},
  };
  for (const KeyCase& c : cases) {
    std::vector<std::string> log;
    std::shared_ptr<HostedTextView> storage = std::make_shared<HostedTextView>();
    if (c.focused == Focused::hostedWithReturn)
      storage = std::make_shared<ReturnTaking>([&] { log.push_back("hosted return"); });
    storage->setString("t");
    const auto edits = std::make_shared<EditLog>(log);
    storage->delegate = edits;
    auto text = std::make_shared<Observable<std::string>>("t");
    Probe& probe = open([&] {
      auto edit = [text](const std::string& value) { text->set(value); };
      Node focusable = spacer();
      switch (c.focused) {
        case Focused::fieldWithSubmit:
          focusable = textField("Field", text->get(), edit).onSubmit([&] { log.push_back("submit"); });
          break;
        case Focused::field:
          focusable = textField("Field", text->get(), edit);
          break;
        case Focused::editor:
          focusable = textEditor(text->get(), edit);
          break;
        case Focused::hostedWithReturn:
        case Focused::hosted:
          focusable = hostedTextView(storage);
          break;
        case Focused::nothing:
          break;
      }
      KeyboardShortcut defaultAction{KeyboardShortcut::Kind::defaultAction, "", 0};
      KeyboardShortcut cancelAction{KeyboardShortcut::Kind::cancelAction, "", 0};
      Node base = vstack(
          {std::move(focusable).accessibilityIdentifier("focusable"),
           button("OK", [&] { log.push_back("default"); }).keyboardShortcut(defaultAction).disabled(!c.defaultEnabled),
           button("Cancel", [&] { log.push_back("cancel"); }).keyboardShortcut(cancelAction)});
      std::optional<Node> content;
      if (c.inSheet) {
        content =
            vstack({button("Sheet OK", [&] { log.push_back("sheet default"); }).keyboardShortcut(defaultAction),
                    button("Sheet cancel", [&] { log.push_back("sheet cancel"); }).keyboardShortcut(cancelAction)});
      }
      return sheet(std::move(base), std::move(content), [] {});
    });
    if (c.focused != Focused::nothing) {
      ASSERT_TRUE(probe.focus("focusable")) << c.name;
    }
    probe.key({c.key, 0});
    EXPECT_EQ(log, c.logged) << c.name;
    if (c.focused != Focused::nothing) {
      EXPECT_EQ(probe.text("focusable"), c.text) << c.name;
    }
  }
}

}  // namespace
}  // namespace VelunorPlatform::Views
