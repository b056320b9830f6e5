// The tabs in the real program under Xvfb: the session comes back when the
// program starts again, the host's tab menu pops up and duplicates, and a
// dirty tab's close asks with the toolkit's question box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "widgets.h"

namespace quorvell::testing {
namespace {

// Reads and edits the page as a user sees it: the tab titles, the editor's
// lines, and text put in as typing would (the web view's insertText).
constexpr char page_helpers[] = R"JS(
window.titles = () => [...document.querySelectorAll('.tabBarTab .tabBarTabTitle')].map((t) => t.textContent);
window.shownTitle = () => document.querySelector('.tabBarTab--active .tabBarTabTitle').textContent;
window.editorText = () =>
  [...document.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent).join('\n');
window.replaceText = (text) => {
  document.querySelector('.cm-content').focus();
  document.execCommand('selectAll');
  document.execCommand('insertText', false, text);
};
return null;
)JS";

// Runs `body` on the page; `fresh` first empties the page's storage, as at
// a first start.
void with_tabs_page(bool fresh, const std::function<void(RunningApp&)>& body) {
  with_running_app([&](RunningApp& app) {
    const auto editor_ready = [&] {
      return app.call("return !window.__replaced && !!document.querySelector('.cm-content')") == "true";
    };
    ASSERT_TRUE(app.spin_until(editor_ready));
    if (fresh) {
      // The page writes its session as it unloads: its writes go nowhere first.
      ASSERT_EQ(app.call("window.__replaced = true; Storage.prototype.setItem = () => {};"
                         "localStorage.clear(); location.reload(); return null"),
                "null");
      ASSERT_TRUE(app.spin_until(editor_ready));
    }
    ASSERT_EQ(app.call(page_helpers), "null");
    body(app);
  });
}

// True once `script`'s JSON text is `expected`; on a timeout, the last one is reported.
TEST(Session, TabsAndTheirTextComeBackAfterARestart) {
  with_tabs_page(true, [](RunningApp& app) {
    ASSERT_TRUE(becomes(app, "return titles()", R"(["Untitled"])"));
    app.call("replaceText('price = 20\\nprice * 3'); return null");
    app.call("document.querySelector('.tabBarNewBtn').click(); return null");
    ASSERT_TRUE(becomes(app, "return titles()", R"(["price = 20","Untitled 2"])"));
    app.call("replaceText('// Rent\\n1200'); return null");
    ASSERT_TRUE(becomes(app, "return titles()", R"(["price = 20","Rent"])"));
    // Written after every change: the last one is in storage before the window closes.
    ASSERT_TRUE(becomes(app, "return JSON.parse(localStorage.getItem('quorvell.appSession.v1')).tabs[1].content",
                        R"("// Rent\n1200")"));
  });
  with_tabs_page(false, [](RunningApp& app) {
    ASSERT_TRUE(becomes(app, "return titles()", R"(["price = 20","Rent"])"));
    EXPECT_EQ(app.call("return shownTitle()"), R"("Rent")");
    EXPECT_EQ(app.call("return editorText()"), R"("// Rent\n1200")");
    // Both are unsaved notebooks: dirty, as before.
    EXPECT_EQ(app.call("return document.querySelectorAll('.tabBarTab--dirty').length"), "2");
    // The engine answers for the restored text.
    EXPECT_TRUE(
        becomes(app, "return [...document.querySelectorAll('.cm-notebookResultGutterCell')].map((c) => c.textContent)",
                R"(["1200"])"));
    app.call("document.querySelector('.tabBarTab').click(); return null");
    EXPECT_TRUE(becomes(app, "return editorText()", R"("price = 20\nprice * 3")"));
    EXPECT_TRUE(
        becomes(app, "return [...document.querySelectorAll('.cm-notebookResultGutterCell')].map((c) => c.textContent)",
                R"(["20","60"])"));
  });
}

TEST(TabMenu, TheHostsPopupDuplicatesTheTab) {
  with_tabs_page(true, [](RunningApp& app) {
    app.call("replaceText('total = 5'); return null");
    ASSERT_TRUE(becomes(app, "return titles()", R"(["total = 5"])"));
    gtk_window_present(app.window());
    app.call(
        "const tab = document.querySelector('.tabBarTab'); const box = tab.getBoundingClientRect();"
        "tab.dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, cancelable: true,"
        "  clientX: box.left + 10, clientY: box.top + 10})); return null");
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(app.spin_until([&] { return (menu = open_popup(GTK_WIDGET(app.view()))) != nullptr; }));
    // A tab without a file: the file items, then Duplicate tab.
    std::vector<std::string> labels;
    for (GtkWidget* item : children_of(menu)) {
      labels.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Save", "Save As…", "-", "Duplicate tab"}));
    EXPECT_TRUE(becomes(app, "return document.querySelectorAll('.tabBarContextMenu').length", "0"));

    gtk_menu_item_activate(GTK_MENU_ITEM(children_of(menu).back()));
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
    EXPECT_TRUE(becomes(app, "return titles()", R"(["total = 5","total = 5"])"));
    EXPECT_EQ(app.call("return document.querySelectorAll('.tabBarTab')[1].getAttribute('aria-selected')"), R"("true")");
    // The copy is clean: only the original has unsaved changes.
    EXPECT_EQ(app.call("return document.querySelectorAll('.tabBarTab--dirty').length"), "1");
    EXPECT_EQ(open_popup(GTK_WIDGET(app.view())), nullptr);
  });
}

GtkWidget* button_labelled(GtkWindow* dialog, std::string_view label) {
  for (const GtkResponseType response : {GTK_RESPONSE_YES, GTK_RESPONSE_OK, GTK_RESPONSE_NO, GTK_RESPONSE_CANCEL}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    if (button && label == gtk_button_get_label(GTK_BUTTON(button))) return button;
  }
  return nullptr;
}

TEST(CloseTab, ADirtyTabAsksWithTheHostsQuestionBox) {
  with_tabs_page(true, [](RunningApp& app) {
    app.call("replaceText('draft'); return null");
    app.call("document.querySelector('.tabBarNewBtn').click(); return null");
    ASSERT_TRUE(becomes(app, "return titles()", R"(["draft","Untitled 2"])"));

    for (const char* answer : {"Cancel", "Close tab"}) {
      SCOPED_TRACE(answer);
      app.call("document.querySelector('[aria-label=\"Close draft\"]').click(); return null");
      GtkWindow* box = nullptr;
      ASSERT_TRUE(app.spin_until([&] { return (box = toplevel_titled(app.window(), "Unsaved changes")) != nullptr; }));
      ASSERT_TRUE(GTK_IS_MESSAGE_DIALOG(box));
      GtkMessageType type = GTK_MESSAGE_OTHER;
      gchar* text = nullptr;
      g_object_get(box, "message-type", &type, "text", &text, nullptr);
      EXPECT_EQ(type, GTK_MESSAGE_WARNING);
      EXPECT_STREQ(text, "Close \"draft\" with unsaved changes?");
      g_free(text);
      EXPECT_TRUE(gtk_window_get_modal(box));
      GtkWidget* cancel = button_labelled(box, "Cancel");
      GtkWidget* close = button_labelled(box, "Close tab");
      ASSERT_NE(cancel, nullptr);
      ASSERT_NE(close, nullptr);
      gtk_button_clicked(GTK_BUTTON(std::string_view(answer) == "Cancel" ? cancel : close));
      ASSERT_TRUE(app.spin_until([&] { return toplevel_titled(app.window(), "Unsaved changes") == nullptr; }));
      EXPECT_TRUE(becomes(app, "return titles()",
                          std::string_view(answer) == "Cancel" ? R"(["draft","Untitled 2"])" : R"(["Untitled 2"])"));
    }
  });
}

}  // namespace
}  // namespace quorvell::testing

int main(int argc, char** argv) { return quorvell::testing::run_desktop_tests(argc, argv, "tabs-test"); }
