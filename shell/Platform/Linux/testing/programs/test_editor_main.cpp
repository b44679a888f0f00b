// velunor-test-editor: the other application of the desktop tests. One
// window with a multi-line text view, a single-line entry, a password entry,
// a label and a field that takes text only by the paste keystroke, driven
// and watched through the line protocol that editor_protocol.hpp describes.
#include <gdk/x11/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "VelunorPlatform/Linux/testing/editor_protocol.hpp"

namespace {

using VelunorPlatform::Linux::testing::EditorField;
using VelunorPlatform::Linux::testing::escapeText;
using VelunorPlatform::Linux::testing::fieldName;
using VelunorPlatform::Linux::testing::fieldNamed;
using VelunorPlatform::Linux::testing::unescapeText;

struct Editor {
  GtkWidget* window = nullptr;
  GtkWidget* text = nullptr;
  GtkWidget* entry = nullptr;
  GtkWidget* password = nullptr;
  GtkWidget* label = nullptr;
  GtkWidget* pasteOnly = nullptr;
  GtkWidget* shownPaste = nullptr;
  // The paste-only field's text: it has no text of its own to hold it.
  std::string pasted;
  GMainLoop* loop = nullptr;
  std::string input;
  bool announced = false;
  std::string focused = "none";
};

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The window's X id where it is an X window; a Wayland surface has no id a
// client of another process could name.
std::string readyLine(GdkSurface* surface) {
  if (GDK_IS_X11_SURFACE(surface)) return "ready " + std::to_string(gdk_x11_surface_get_xid(surface));
  return "ready";
}

GtkWidget* widgetOf(Editor& editor, EditorField field) {
  switch (field) {
    case EditorField::text:
      return editor.text;
    case EditorField::entry:
      return editor.entry;
    case EditorField::password:
      return editor.password;
    case EditorField::label:
      return editor.label;
    case EditorField::pasteOnly:
      return editor.pasteOnly;
    case EditorField::shownPaste:
      return editor.shownPaste;
  }
  return nullptr;
}

GtkTextBuffer* bufferOf(Editor& editor, EditorField field = EditorField::text) {
  return gtk_text_view_get_buffer(GTK_TEXT_VIEW(field == EditorField::shownPaste ? editor.shownPaste : editor.text));
}

bool isTextView(EditorField field) { return field == EditorField::text || field == EditorField::shownPaste; }

std::string textOf(Editor& editor, EditorField field) {
  if (field == EditorField::label) return gtk_label_get_text(GTK_LABEL(editor.label));
  if (field == EditorField::pasteOnly) return editor.pasted;
  if (!isTextView(field)) return gtk_editable_get_text(GTK_EDITABLE(widgetOf(editor, field)));
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(bufferOf(editor, field), &start, &end);
  gchar* text = gtk_text_buffer_get_text(bufferOf(editor, field), &start, &end, TRUE);
  std::string copy = text;
  g_free(text);
  return copy;
}

// A key down in the window, before any field acts on it.
gboolean reportKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer) {
  const char* name = gdk_keyval_name(gdk_keyval_to_lower(keyval));
  std::string held;
  const std::pair<GdkModifierType, const char*> modifiers[] = {
      {GDK_CONTROL_MASK, "control"}, {GDK_SHIFT_MASK, "shift"}, {GDK_ALT_MASK, "alt"}, {GDK_SUPER_MASK, "super"}};
  for (const auto& [mask, word] : modifiers) {
    if ((state & mask) == 0) continue;
    if (!held.empty()) held += "+";
    held += word;
  }
  say(std::string("key ") + (name != nullptr ? name : "unknown") + " " + (held.empty() ? "none" : held));
  return FALSE;
}

void reportChange(Editor& editor, EditorField field) {
  say("changed " + std::string(fieldName(field)) + " " + escapeText(textOf(editor, field)));
}

std::string answerGet(Editor& editor, EditorField field) {
  int start = 0;
  int end = 0;
  if (isTextView(field)) {
    GtkTextIter from;
    GtkTextIter to;
    gtk_text_buffer_get_selection_bounds(bufferOf(editor, field), &from, &to);
    start = gtk_text_iter_get_offset(&from);
    end = gtk_text_iter_get_offset(&to);
  } else if (field != EditorField::label && field != EditorField::pasteOnly) {
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(widgetOf(editor, field)), &start, &end))
      start = end = gtk_editable_get_position(GTK_EDITABLE(widgetOf(editor, field)));
  }
  return "text " + std::string(fieldName(field)) + " " + std::to_string(start) + " " + std::to_string(end) + " " +
         escapeText(textOf(editor, field));
}

// One command line; answers the reply line.
std::string carryOut(Editor& editor, std::string_view line) {
  const auto space = line.find(' ');
  const auto verb = line.substr(0, space);
  if (verb == "quit") {
    g_main_loop_quit(editor.loop);
    return {};
  }
  if (space == std::string_view::npos) return "error missing field";
  auto rest = line.substr(space + 1);
  const auto fieldEnd = rest.find(' ');
  const auto field = fieldNamed(rest.substr(0, fieldEnd));
  if (!field) return "error no field " + std::string(rest.substr(0, fieldEnd));
  const auto argument = fieldEnd == std::string_view::npos ? std::string_view() : rest.substr(fieldEnd + 1);
  if (verb == "get") return answerGet(editor, *field);
  if (verb == "focus") {
    if (*field == EditorField::label) return "error the label takes no focus";
    return gtk_widget_grab_focus(widgetOf(editor, *field)) ? "ok" : "error the field refused the focus";
  }
  if (verb == "set") {
    const auto text = unescapeText(argument);
    if (!text) return "error bad escape";
    if (*field == EditorField::label) {
      gtk_label_set_text(GTK_LABEL(editor.label), text->c_str());
      reportChange(editor, EditorField::label);
    } else if (*field == EditorField::pasteOnly) {
      editor.pasted = *text;
      reportChange(editor, EditorField::pasteOnly);
    } else if (isTextView(*field)) {
      gtk_text_buffer_set_text(bufferOf(editor, *field), text->c_str(), static_cast<int>(text->size()));
    } else {
      gtk_editable_set_text(GTK_EDITABLE(widgetOf(editor, *field)), text->c_str());
    }
    return "ok";
  }
  if (verb == "select") {
    long start = 0;
    long end = 0;
    if (std::sscanf(std::string(argument).c_str(), "%ld %ld", &start, &end) != 2 || start < 0 || end < start)
      return "error bad range";
    if (*field == EditorField::label || *field == EditorField::pasteOnly) return "error the field has no selection";
    if (isTextView(*field)) {
      GtkTextIter from;
      GtkTextIter to;
      gtk_text_buffer_get_iter_at_offset(bufferOf(editor, *field), &from, static_cast<int>(start));
      gtk_text_buffer_get_iter_at_offset(bufferOf(editor, *field), &to, static_cast<int>(end));
      gtk_text_buffer_select_range(bufferOf(editor, *field), &to, &from);
    } else {
      gtk_editable_select_region(GTK_EDITABLE(widgetOf(editor, *field)), static_cast<int>(start),
                                 static_cast<int>(end));
    }
    return "ok";
  }
  return "error unknown command " + std::string(verb);
}

gboolean onInput(gint fd, GIOCondition, gpointer data) {
  auto& editor = *static_cast<Editor*>(data);
  char buffer[4096];
  const auto got = ::read(fd, buffer, sizeof buffer);
  if (got <= 0) {
    // The test is gone: so is its editor.
    g_main_loop_quit(editor.loop);
    return G_SOURCE_REMOVE;
  }
  editor.input.append(buffer, static_cast<std::size_t>(got));
  for (auto end = editor.input.find('\n'); end != std::string::npos; end = editor.input.find('\n')) {
    const std::string line = editor.input.substr(0, end);
    editor.input.erase(0, end + 1);
    const auto answer = carryOut(editor, line);
    if (!answer.empty()) say(answer);
  }
  return G_SOURCE_CONTINUE;
}

std::string focusedField(Editor& editor) {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(editor.window));
  for (const auto field : {EditorField::text, EditorField::entry, EditorField::password, EditorField::pasteOnly,
                           EditorField::shownPaste}) {
    GtkWidget* widget = widgetOf(editor, field);
    if (focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget)))
      return std::string(fieldName(field));
  }
  return "none";
}

// Control-V in the paste-only field: the clipboard's text, appended.
gboolean pasteInto(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  if (gdk_keyval_to_lower(keyval) != GDK_KEY_v || (state & GDK_CONTROL_MASK) == 0) return FALSE;
  auto& editor = *static_cast<Editor*>(data);
  gdk_clipboard_read_text_async(
      gtk_widget_get_clipboard(editor.pasteOnly), nullptr,
      +[](GObject* clipboard, GAsyncResult* result, gpointer reading) {
        auto& self = *static_cast<Editor*>(reading);
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr);
        if (text == nullptr) {
          say("paste-failed pasteonly");
          return;
        }
        self.pasted += text;
        g_free(text);
        reportChange(self, EditorField::pasteOnly);
      },
      &editor);
  return TRUE;
}

// Control-V in the field that shows its text but takes text only by paste:
// the clipboard's text at the caret, as typed.
gboolean pasteShown(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  if (gdk_keyval_to_lower(keyval) != GDK_KEY_v || (state & GDK_CONTROL_MASK) == 0) return FALSE;
  auto& editor = *static_cast<Editor*>(data);
  gdk_clipboard_read_text_async(
      gtk_widget_get_clipboard(editor.shownPaste), nullptr,
      +[](GObject* clipboard, GAsyncResult* result, gpointer reading) {
        auto& self = *static_cast<Editor*>(reading);
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(clipboard), result, nullptr);
        if (text == nullptr) {
          say("paste-failed shownpaste");
          return;
        }
        gtk_text_buffer_insert_at_cursor(bufferOf(self, EditorField::shownPaste), text, -1);
        g_free(text);
      },
      &editor);
  return TRUE;
}

void addField(GtkWidget* box, GtkWidget* widget, const char* name) {
  gtk_widget_set_name(widget, name);
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
  gtk_box_append(GTK_BOX(box), widget);
}

}  // namespace

int main() {
  g_set_prgname("velunor-test-editor");
  gtk_init();
  Editor editor;
  editor.loop = g_main_loop_new(nullptr, FALSE);
  editor.window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(editor.window), "Velunor test editor");
  gtk_window_set_default_size(GTK_WINDOW(editor.window), 640, 480);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  editor.text = gtk_text_view_new();
  gtk_widget_set_vexpand(editor.text, TRUE);
  editor.entry = gtk_entry_new();
  editor.password = gtk_password_entry_new();
  editor.label = gtk_label_new("Label");
  // A text box to the accessibility bus that shows it no text, as a
  // toolkit's field drawn by its program: a field whose Ctrl+V pastes.
  editor.pasteOnly =
      GTK_WIDGET(g_object_new(GTK_TYPE_DRAWING_AREA, "accessible-role", GTK_ACCESSIBLE_ROLE_TEXT_BOX, nullptr));
  gtk_widget_set_focusable(editor.pasteOnly, TRUE);
  gtk_widget_set_size_request(editor.pasteOnly, -1, 24);
  addField(box, editor.text, "Multi-line text");
  addField(box, editor.entry, "Single-line entry");
  addField(box, editor.password, "Password");
  addField(box, editor.label, "Label");
  addField(box, editor.pasteOnly, "Paste-only field");
  editor.shownPaste = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(editor.shownPaste), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(editor.shownPaste), TRUE);
  gtk_widget_set_size_request(editor.shownPaste, -1, 48);
  addField(box, editor.shownPaste, "Paste-only field that shows its text");
  GtkEventController* pasteShownKeys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(pasteShownKeys, GTK_PHASE_CAPTURE);
  g_signal_connect(pasteShownKeys, "key-pressed", G_CALLBACK(pasteShown), &editor);
  gtk_widget_add_controller(editor.shownPaste, pasteShownKeys);
  GtkEventController* paste = gtk_event_controller_key_new();
  g_signal_connect(paste, "key-pressed", G_CALLBACK(pasteInto), &editor);
  gtk_widget_add_controller(editor.pasteOnly, paste);
  gtk_window_set_child(GTK_WINDOW(editor.window), box);

  g_signal_connect(bufferOf(editor), "changed", G_CALLBACK(+[](GtkTextBuffer*, gpointer data) {
                     reportChange(*static_cast<Editor*>(data), EditorField::text);
                   }),
                   &editor);
  g_signal_connect(bufferOf(editor, EditorField::shownPaste), "changed", G_CALLBACK(+[](GtkTextBuffer*, gpointer data) {
                     reportChange(*static_cast<Editor*>(data), EditorField::shownPaste);
                   }),
                   &editor);
  g_signal_connect(editor.entry, "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) {
                     reportChange(*static_cast<Editor*>(data), EditorField::entry);
                   }),
                   &editor);
  g_signal_connect(editor.password, "changed", G_CALLBACK(+[](GtkEditable*, gpointer data) {
                     reportChange(*static_cast<Editor*>(data), EditorField::password);
                   }),
                   &editor);
  // Every key the window receives, before any field acts on it.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(reportKey), nullptr);
  gtk_widget_add_controller(editor.window, keys);
  g_signal_connect(editor.window, "notify::is-active", G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer) {
                     say(gtk_window_is_active(GTK_WINDOW(window)) ? "window-focus in" : "window-focus out");
                   }),
                   nullptr);
  g_signal_connect(editor.window, "notify::focus-widget", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                     auto& self = *static_cast<Editor*>(data);
                     const auto now = focusedField(self);
                     if (now == self.focused) return;
                     self.focused = now;
                     say("focus " + now);
                   }),
                   &editor);
  g_signal_connect(editor.window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                     g_main_loop_quit(static_cast<Editor*>(data)->loop);
                     return FALSE;
                   }),
                   &editor);
  gtk_window_present(GTK_WINDOW(editor.window));
  // Ready once the windowing system has mapped the window: only then can it
  // take the input focus.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(editor.window));
  g_signal_connect(surface, "notify::mapped", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
                     auto& self = *static_cast<Editor*>(data);
                     auto* mapped = GDK_SURFACE(object);
                     if (self.announced || !gdk_surface_get_mapped(mapped)) return;
                     self.announced = true;
                     say(readyLine(mapped));
                   }),
                   &editor);
  if (gdk_surface_get_mapped(surface) && !editor.announced) {
    editor.announced = true;
    say(readyLine(surface));
  }
  g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &editor);
  g_main_loop_run(editor.loop);
  gtk_window_destroy(GTK_WINDOW(editor.window));
  g_main_loop_unref(editor.loop);
  return 0;
}
