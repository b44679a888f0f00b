#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include "VelunorPlatform/Linux/common/Accessibility/accessibility_bus.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using testing::EditorField;
using testing::EditorFieldState;
using testing::TestEditor;

std::unique_ptr<TestEditor> launchEditor() {
  auto editor = TestEditor::launch(desktop());
  if (!editor) ADD_FAILURE() << editor.error();
  return editor ? std::move(*editor) : nullptr;
}

TEST(TestEditor, EachFieldTakesAndGivesBackItsWholeTextAndSelection) {
  auto editor = launchEditor();
  ASSERT_TRUE(editor);
  // The window has the keyboard before a selection is set: a compositor
  // activates a new window by itself, at a moment of its own, and a field
  // that takes the focus then selects its whole text.
  ASSERT_TRUE(editor->activate());
  struct Case {
    EditorField field;
    std::string text;
    long start;
    long end;
  };
  const Case cases[] = {
      {EditorField::text, "first line\nsecond \\ line\twith a tab", 6, 10},
      {EditorField::text, "d\xC3\xA9j\xC3\xA0 vu \xF0\x9F\x99\x82", 1, 4},  // offsets count characters
      {EditorField::entry, "one line", 4, 4},
      {EditorField::password, "hunter2", 0, 7},
  };
  for (const auto& item : cases) {
    ASSERT_TRUE(editor->set(item.field, item.text));
    ASSERT_TRUE(editor->waitForText(item.field, item.text));
    ASSERT_TRUE(editor->select(item.field, item.start, item.end));
    const auto state = editor->read(item.field);
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(*state, (EditorFieldState{item.text, item.start, item.end})) << item.text;
  }
  ASSERT_TRUE(editor->set(EditorField::label, "Status: ready"));
  EXPECT_EQ(editor->read(EditorField::label).value_or(EditorFieldState{}).text, "Status: ready");
  EXPECT_FALSE(editor->select(EditorField::label, 0, 1));
  EXPECT_EQ(editor->quit().value_or(-1), 0);
}

// The editor's application on the accessibility bus, once the registry has
// it: the desktop's children are looked at again whenever one is added.
AtspiAccessible* editorApplication(pid_t pid) {
  AtspiAccessible* desktopObject = atspi_get_desktop(0);
  AtspiAccessible* application = nullptr;
  runUntil([&] {
    const gint count = atspi_accessible_get_child_count(desktopObject, nullptr);
    for (gint i = 0; i < count && application == nullptr; ++i) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(desktopObject, i, nullptr);
      if (child == nullptr) continue;
      if (atspi_accessible_get_process_id(child, nullptr) == static_cast<guint>(pid))
        application = child;
      else
        g_object_unref(child);
    }
    return application != nullptr;
  });
  g_object_unref(desktopObject);
  return application;
}

void typeText(const std::string& display, std::string_view text) {
  Display* connection = XOpenDisplay(display.c_str());
  ASSERT_NE(connection, nullptr);
  for (const char c : text) {
    const KeySym symbol = c == ' ' ? XK_space : XStringToKeysym(std::string(1, c).c_str());
    const KeyCode code = XKeysymToKeycode(connection, symbol);
    ASSERT_NE(code, 0) << c;
    XTestFakeKeyEvent(connection, code, True, CurrentTime);
    XTestFakeKeyEvent(connection, code, False, CurrentTime);
  }
  XSync(connection, False);
  XCloseDisplay(connection);
}

class ChildrenChanged {
 public:
  ChildrenChanged() {
    listener_ = atspi_event_listener_new_simple([](const AtspiEvent*) {}, nullptr);
    atspi_event_listener_register(listener_, "object:children-changed", nullptr);
  }
  ~ChildrenChanged() {
    atspi_event_listener_deregister(listener_, "object:children-changed", nullptr);
    g_object_unref(listener_);
  }

 private:
  AtspiEventListener* listener_;
};

// The road the dictation tests take: the editor's text view found through
// the accessibility bus, focused, typed into with XTest, and
// its text read back through the editor's own report and protocol and
// through the accessibility bus.
TEST(TestEditor, KeysTypedWithXTestReachTheTextViewFoundThroughTheAccessibilityBus) {
  ASSERT_TRUE(VelunorPlatform::Linux::joinAccessibilityBus()) << "the accessibility bus";
  // Events of the desktop are delivered while the test waits for the
  // editor's application to appear.
  ChildrenChanged listening;
  auto editor = launchEditor();
  ASSERT_TRUE(editor);
  AtspiAccessible* application = editorApplication(editor->pid());
  ASSERT_NE(application, nullptr) << "the editor never appeared on the accessibility bus";
  AtspiAccessible* textView = findAccessible(application, ATSPI_ROLE_TEXT, "Multi-line text");
  g_object_unref(application);
  ASSERT_NE(textView, nullptr);

  ASSERT_TRUE(editor->activate());
  ASSERT_TRUE(editor->focus(EditorField::text));
  AtspiStateSet* states = atspi_accessible_get_state_set(textView);
  EXPECT_TRUE(atspi_state_set_contains(states, ATSPI_STATE_FOCUSED)) << "the accessible found is the field focused";
  g_object_unref(states);

  typeText(desktop().display(), "hello world");
  ASSERT_TRUE(editor->waitForText(EditorField::text, "hello world"));
  const auto state = editor->read(EditorField::text);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(*state, (EditorFieldState{"hello world", 11, 11}));

  AtspiText* text = atspi_accessible_get_text_iface(textView);
  ASSERT_NE(text, nullptr);
  gchar* read = atspi_text_get_text(text, 0, -1, nullptr);
  EXPECT_STREQ(read, "hello world");
  g_free(read);
  EXPECT_EQ(atspi_text_get_caret_offset(text, nullptr), 11);
  g_object_unref(text);
  g_object_unref(textView);
  EXPECT_EQ(editor->quit().value_or(-1), 0);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests
