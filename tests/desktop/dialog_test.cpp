// The dialog service in the real program under Xvfb: message and question
// boxes (bounded in what they show) and file choosers, answered with real
// key presses (xdotool).
#include <glib/gstdio.h>
#include <unistd.h>
#include <gtest/gtest.h>
// After gtest: X11's headers define None as a macro.
#include <gdk/gdkx.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness.h"
#include "widgets.h"

namespace quorvell::testing {
namespace {

// Starts a command in the page without waiting for it: the dialog it opens
// has to be answered first.
void start(const RunningApp& app, const std::string& command, const std::string& arguments) {
  app.call("window.__settled = undefined; window.__QUORVELL_IPC__.invoke('" + command + "', " + arguments +
           ").then((value) => { window.__settled = {value}; }, (error) => { window.__settled = {value: 'error: ' + "
           "error}; }); return null");
}

// The JSON text of what the command answered, or "pending".
std::string settled(const RunningApp& app) {
  std::string answer = "\"pending\"";
  app.spin_until([&] {
    answer = app.call("return window.__settled ? window.__settled.value : 'pending'");
    return answer != "\"pending\"";
  });
  return answer;
}

std::string response_label(GtkWindow* dialog, std::initializer_list<GtkResponseType> responses) {
  for (const GtkResponseType response : responses) {
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response)) {
      return gtk_button_get_label(GTK_BUTTON(button));
    }
  }
  return "(none)";
}

GtkMessageType message_type(GtkWindow* dialog) {
  GtkMessageType type = GTK_MESSAGE_OTHER;
  g_object_get(dialog, "message-type", &type, nullptr);
  return type;
}

TEST(MessageBox, OneOkButtonClosedWithReturn) {
  with_running_app([](RunningApp& app) {
    start(app, "dialog|message", R"({message: "The file could not be read.", title: "Open failed", kind: "error"})");
    GtkWindow* box = wait_for_titled(app, "Open failed");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(GTK_IS_MESSAGE_DIALOG(box));
    EXPECT_TRUE(gtk_window_get_modal(box));
    EXPECT_EQ(gtk_window_get_transient_for(box), app.window());
    EXPECT_EQ(message_type(box), GTK_MESSAGE_ERROR);
    EXPECT_EQ(response_label(box, {GTK_RESPONSE_OK}), "_OK");
    EXPECT_EQ(response_label(box, {GTK_RESPONSE_CANCEL, GTK_RESPONSE_NO}), "(none)");
    // The event loop runs while the box is open.
    EXPECT_EQ(app.call("return window.__settled === undefined"), "true");

    press(box, {{"key", "Return"}});
    EXPECT_EQ(settled(app), "null");
  });
}

// A box shows at most 2,000 characters and 30 lines of what the page sends,
// long words wrapped: each comes up at once and closes with a key.
TEST(MessageBox, ShowsAtMostItsBound) {
  struct Case {
    const char* what;
    const char* message;  // a script's expression
    const char* shown;    // the same, of the text shown
  };
  const Case cases[] = {
      {"200 KB of text", "'lorem ipsum '.repeat(17000)", "'lorem ipsum '.repeat(166) + 'lorem ip…'"},
      {"20,000 lines", "'line\\n'.repeat(20000)", "'line\\n'.repeat(29) + 'line…'"},
      // A long word can break every 200 characters, invisibly.
      {"one word of 2 MB", "'é'.repeat(1000000)", "('é'.repeat(200) + '\\u200b').repeat(9) + 'é'.repeat(200) + '…'"},
      {"a box's worth", "'ok\\n'.repeat(29) + 'x'.repeat(1910)",
       "'ok\\n'.repeat(29) + ('x'.repeat(200) + '\\u200b').repeat(9) + 'x'.repeat(110)"},
      {"words of a line's length", "'word '.repeat(300) + 'x'.repeat(200)", "'word '.repeat(300) + 'x'.repeat(200)"},
  };
  with_running_app([&](RunningApp& app) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      start(app, "dialog|message", std::string("{message: ") + c.message + ", title: 'Long'}");
      GtkWindow* box = wait_for_titled(app, "Long");
      ASSERT_NE(box, nullptr);
      gchar* text = nullptr;
      g_object_get(box, "text", &text, nullptr);
      EXPECT_EQ(app.call(std::string("return ") + c.shown), nlohmann::json(text).dump());
      g_free(text);
      press(box, {{"key", "Return"}});
      EXPECT_EQ(settled(app), "null");
    }
  });
}

TEST(QuestionBox, AnsweredWithAKey) {
  struct Case {
    const char* command;
    const char* title;
    const char* arguments;
    const char* key;
    const char* answer;
    GtkMessageType type;
    const char* yes_label;
    const char* no_label;
  };
  const Case cases[] = {
      {"dialog|ask", "Unsaved changes",
       R"({message: 'Close "Untitled 1" with unsaved changes?', title: "Unsaved changes", kind: "warning",
          okLabel: "Close tab", cancelLabel: "Cancel"})",
       "Return", "true", GTK_MESSAGE_WARNING, "Close tab", "Cancel"},
      {"dialog|ask", "Unsaved changes",
       R"({message: "Discard?", title: "Unsaved changes", kind: "warning", okLabel: "Close tab",
          cancelLabel: "Cancel"})",
       "Escape", "false", GTK_MESSAGE_WARNING, "Close tab", "Cancel"},
      // Without labels: the toolkit's own Yes and No.
      {"dialog|ask", "Update available",
       R"({message: "Version 9.9.9 is available.", title: "Update available", kind: "info"})", "Return", "true",
       GTK_MESSAGE_INFO, "_Yes", "_No"},
      {"dialog|confirm", "Confirm", R"({message: "Go on?", title: "Confirm"})", "Escape", "false", GTK_MESSAGE_QUESTION,
       "_OK", "_Cancel"},
      // A page label is shown as written, underscore included.
      {"dialog|ask", "Labels", R"({message: "Keep?", title: "Labels", okLabel: "Keep_it"})", "Return", "true",
       GTK_MESSAGE_QUESTION, "Keep__it", "_No"},
  };
  with_running_app([&](RunningApp& app) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.arguments);
      start(app, c.command, c.arguments);
      GtkWindow* box = wait_for_titled(app, c.title);
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(gtk_window_get_modal(box));
      EXPECT_EQ(gtk_window_get_transient_for(box), app.window());
      EXPECT_EQ(message_type(box), c.type);
      EXPECT_EQ(response_label(box, {GTK_RESPONSE_YES, GTK_RESPONSE_OK}), c.yes_label);
      EXPECT_EQ(response_label(box, {GTK_RESPONSE_NO, GTK_RESPONSE_CANCEL}), c.no_label);
      press(box, {{"key", c.key}});
      EXPECT_EQ(settled(app), c.answer);
    }
  });
}

TEST(QuestionBox, RefusesBadArguments) {
  with_running_app([](RunningApp& app) {
    EXPECT_EQ(app.call("return await window.__QUORVELL_IPC__.invoke('dialog|ask', {message: 'x', kind: 'loud'})"),
              R"("error: invalid args `kind` for command `dialog|ask`: expected \"info\", \"warning\" or \"error\"")");
    EXPECT_EQ(app.call("return await window.__QUORVELL_IPC__.invoke('dialog|message', {message: 7})"),
              R"("error: invalid args `message` for command `dialog|message`: expected a string")");
  });
}

// A directory outside the home directory, holding one notebook.
struct PickableFile {
  PickableFile() {
    gchar* made = g_dir_make_tmp("quorvell-dialog-test-XXXXXX", nullptr);
    directory = made;
    g_free(made);
    path = directory + "/picked.quor";
    std::ofstream(path) << "x = 41\nx + 1\n";
  }
  ~PickableFile() {
    std::remove(path.c_str());
    g_rmdir(directory.c_str());
  }
  std::string directory, path;
};

constexpr char open_arguments[] =
    R"({multiple: false, directory: false, filters: [{name: "Quorvell notebook", extensions: ["quor"]}],
        title: "Open notebook"})";

TEST(OpenDialog, PathTypedIntoTheChooserBecomesReadable) {
  PickableFile file;
  const std::string read =
      "return await window.__QUORVELL_IPC__.invoke('fs|read_file', {path: '" + file.path + "'}).then(() => 'read')";
  with_running_app([&](RunningApp& app) {
    // Outside the home directory: readable only once picked.
    ASSERT_EQ(app.call(read), "\"error: forbidden path: " + file.path + "\"");
    // Opened in the file's folder, so that the entry's completion reads that
    // small folder only, not a crowded /tmp on the way there.
    const std::string arguments = std::string(open_arguments).insert(1, "defaultPath: '" + file.directory + "', ");
    start(app, "dialog|open", arguments);
    GtkWindow* chooser = wait_for_titled(app, "Open notebook");
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(GTK_IS_FILE_CHOOSER(chooser));
    EXPECT_TRUE(gtk_window_get_modal(chooser));
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
    ASSERT_NE(filter, nullptr);
    EXPECT_STREQ(gtk_file_filter_get_name(filter), "Quorvell notebook");

    // The chooser takes Return only once it has loaded the folder: until
    // then Return is ignored, so it is pressed again while the chooser
    // still shows.
    ASSERT_NO_FATAL_FAILURE(type_location(app, chooser, "picked.quor"));
    std::string answer = "\"pending\"";
    g_object_add_weak_pointer(G_OBJECT(chooser), reinterpret_cast<gpointer*>(&chooser));  // gone once answered
    ASSERT_TRUE(app.spin_until([&] {
      if (chooser && on_screen(chooser)) press(chooser, {{"key", "Return"}});
      answer = app.call("return window.__settled ? window.__settled.value : 'pending'");
      return answer != "\"pending\"";
    }));
    EXPECT_EQ(answer, "\"" + file.path + "\"");
    EXPECT_EQ(app.call(read), "\"read\"");
  });
}

TEST(OpenDialog, EscapeCancels) {
  with_running_app([](RunningApp& app) {
    start(app, "dialog|open", open_arguments);
    press(wait_for_titled(app, "Open notebook"), {{"key", "Escape"}});
    EXPECT_EQ(settled(app), "null");
  });
}

TEST(SaveDialog, AsksBeforeReplacingAFile) {
  PickableFile file;
  with_running_app([&](RunningApp& app) {
    start(app, "dialog|save",
          R"({filters: [{name: "Quorvell notebook", extensions: ["quor"]}], title: "Save notebook", defaultPath: ")" +
              file.path + "\"}");
    GtkWindow* chooser = wait_for_titled(app, "Save notebook");
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(GTK_IS_FILE_CHOOSER(chooser));
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser)));

    // The name comes filled in from defaultPath: Return saves, which first
    // asks whether to replace the existing file. The toolkit asks in a loop
    // of its own, so the question is answered from a timer running in it.
    struct Watch {
      GtkWindow* chooser;
      GtkWindow* question = nullptr;
      guint source = 0;
      int polls = 0;
    } watch{chooser};
    watch.source = g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
          auto& w = *static_cast<Watch*>(data);
          GList* all = gtk_window_list_toplevels();
          for (GList* item = all; item && !w.question; item = item->next) {
            auto* window = GTK_WINDOW(item->data);
            if (gtk_window_get_transient_for(window) == w.chooser && on_screen(window)) w.question = window;
          }
          g_list_free(all);
          if (!w.question && ++w.polls < 200) return G_SOURCE_CONTINUE;
          if (w.question) {
            const std::string id =
                std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w.question))));
            EXPECT_TRUE(xdotool({"windowfocus", "--sync", id, "key", "Return"}, EventLoop::Runs));
          }
          w.source = 0;
          return G_SOURCE_REMOVE;
        },
        &watch);
    press(chooser, {{"key", "Return"}});
    const std::string answer = settled(app);
    if (watch.source) g_source_remove(watch.source);
    EXPECT_NE(watch.question, nullptr);
    EXPECT_EQ(answer, "\"" + file.path + "\"");
  });
}

std::string contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page's call that writes "x = 1" to `path`.
std::string write_call(const std::string& path) {
  return "return await window.__QUORVELL_IPC__.invoke('fs|write_file', {path: '" + path + "', data: 'eCA9IDE='})";
}

// Opens the save dialog on `path`, a file that does not exist yet, and
// takes it with Return; what the dialog answered.
std::string pick_to_save(const RunningApp& app, const std::string& path) {
  start(app, "dialog|save",
        R"({filters: [{name: "Quorvell notebook", extensions: ["quor"]}], title: "Save notebook", defaultPath: ")" +
            path + "\"}");
  GtkWindow* chooser = wait_for_titled(app, "Save notebook");
  if (!chooser) return "no dialog";
  press(chooser, {{"key", "Return"}});
  return settled(app);
}

TEST(SaveDialog, AHiddenFilePickedBecomesWritable) {
  const std::string path = std::string(g_get_home_dir()) + "/.picked.quor";
  with_running_app([&](RunningApp& app) {
    ASSERT_EQ(app.call(write_call(path)), "\"error: forbidden path: " + path + "\"");
    EXPECT_EQ(pick_to_save(app, path), "\"" + path + "\"");
    EXPECT_EQ(app.call(write_call(path)), "null");
  });
  EXPECT_EQ(contents(path), "x = 1");
}

TEST(SaveDialog, ALinkPutInPlaceOfThePickedFileIsNotWrittenThrough) {
  PickableFile place;  // outside the home, where another user could write
  const std::string path = place.directory + "/new.quor";
  const std::string thesis = std::string(g_get_home_dir()) + "/thesis.txt";
  std::ofstream(thesis) << "my thesis";
  const std::string other = place.directory + "/other.quor";
  std::ofstream(other) << "theirs";
  const std::string write = write_call(path);
  with_running_app([&](RunningApp& app) {
    ASSERT_EQ(pick_to_save(app, path), "\"" + path + "\"");
    // The new file, and again the file this program wrote there.
    EXPECT_EQ(app.call(write), "null");
    EXPECT_EQ(app.call(write), "null");
    EXPECT_EQ(contents(path), "x = 1");

    // Each put in place by a rename, while what it replaces still exists:
    // a file made after a removal may get the removed file's inode number.
    const std::string refused = "\"error: file replaced since it was picked: " + path + "\"";
    const std::string link = place.directory + "/link";
    ASSERT_EQ(symlink(thesis.c_str(), link.c_str()), 0);
    ASSERT_EQ(std::rename(link.c_str(), path.c_str()), 0);
    EXPECT_EQ(app.call(write), refused);
    EXPECT_EQ(contents(thesis), "my thesis");

    // Another file moved in its place is not the one picked either.
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    EXPECT_EQ(app.call(write), refused);
    EXPECT_EQ(contents(path), "theirs");
  });
  std::remove(path.c_str());
  std::remove(thesis.c_str());
}

}  // namespace
}  // namespace quorvell::testing

int main(int argc, char** argv) { return quorvell::testing::run_desktop_tests(argc, argv, "dialog-test"); }
