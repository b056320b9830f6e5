// The real program typing a notebook: keystrokes go through the X server
// into the web view, the page sends the text to the engine after the pause,
// and the result column and underlines show what the engine answered.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "widgets.h"

namespace quorvell::testing {
namespace {

// Every line's result cell ("!" in front for an error row, "" for no cell),
// then every underline as "line:word".
constexpr const char* kReadEditor = R"js(
  const lines = [...document.querySelectorAll('.cm-content .cm-line')];
  const cells = [...document.querySelectorAll('.cm-notebookResultGutterCell')];
  const column = lines.map((line) => {
    const top = line.getBoundingClientRect().top;
    const cell = cells.find((c) => Math.abs(c.getBoundingClientRect().top - top) < 4);
    if (!cell) return '';
    const error = cell.closest('.cm-gutterElement').classList.contains('cm-notebookResultGutterRow--error');
    return (error ? '!' : '') + cell.textContent;
  });
  const marks = [...document.querySelectorAll('.cm-notebookErrorMark')].map(
    (mark) => `${lines.indexOf(mark.closest('.cm-line')) + 1}:${mark.textContent}`);
  return { text: lines.map((line) => line.textContent), column, marks };
)js";

// Clicks into the editor's text through the X server, so that the keys typed
// next reach it, and waits for it to have the focus.
void click_into_editor(RunningApp& app) {
  ASSERT_TRUE(app.spin_until([&] { return app.call("return !!document.querySelector('.cm-content')") == "true"; }));
  // Wait for the window to be mapped and placed before aiming at it.
  GdkWindow* gdk_window = nullptr;
  ASSERT_TRUE(app.spin_until([&] {
    gdk_window = gtk_widget_get_window(GTK_WIDGET(app.window()));
    return gdk_window && gdk_window_is_viewable(gdk_window);
  }));
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
  const std::string box = app.call(
      "const r = document.querySelector('.cm-content').getBoundingClientRect();"
      "return [Math.round(r.left + 40), Math.round(r.top + 8)]");
  int left = 0, top = 0;
  ASSERT_EQ(sscanf(box.c_str(), "[%d,%d]", &left, &top), 2) << box;
  WebKitWebView* view = app.view();
  int view_x = 0, view_y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(app.window()), 0, 0, &view_x, &view_y);
  const std::string x = std::to_string(origin_x + view_x + left);
  const std::string y = std::to_string(origin_y + view_y + top);

  // Without a window manager the window gets the keys while the pointer is
  // on it; on top, it keeps them from another test's window on the display.
  gdk_window_raise(gdk_window);
  // The editor may have the focus already; the page takes the pointer's
  // events apart from the keys', so a key typed before the click has reached
  // the page could land before it.
  ASSERT_EQ(
      app.call("window.__clicked = false; document.addEventListener('mouseup', () => { window.__clicked = true; },"
               " {once: true, capture: true}); return null"),
      "null");
  ASSERT_TRUE(xdotool({"mousemove", "--sync", x, y, "click", "1"}));
  ASSERT_TRUE(app.spin_until([&] {
    return app.call("return __clicked && document.activeElement?.classList.contains('cm-content')") == "true";
  }));
}

TEST(Editor, TypedNotebookShowsResultsAndUnderlines) {
  with_running_app([](RunningApp& app) {
    click_into_editor(app);
    if (::testing::Test::HasFatalFailure()) return;
    // One line per call: `xdotool type` takes all its remaining arguments as text.
    const char* const typed[] = {"price = $1234.50", "tax = 8% of price", "price + tax", "5kg + 3lb in g", "sum",
                                 "total * 2"};
    for (const char* line : typed) {
      if (line != typed[0]) {
        // Escape first: on a slow machine the completion list may be open by
        // now, and Return would take its entry instead of ending the line.
        ASSERT_TRUE(xdotool({"key", "Escape", "Return"}));
      }
      ASSERT_TRUE(xdotool({"type", "--delay", "15", line}));
    }

    // The keys are taken in, then the pause passes and the reply is drawn.
    const std::string expected =
        R"({"text":["price = $1234.50","tax = 8% of price","price + tax","5kg + 3lb in g","sum","total * 2"],)"
        R"("column":["$1234.5","$98.76","$1333.26","6.36kg","2672.88","!total"],"marks":["6:total"]})";
    EXPECT_TRUE(becomes_steadily(app, kReadEditor, expected));
  });
}

// The page's styles, the editor's own among them, apply under the content
// policy, and typing with the completion list open breaks no rule of it.
TEST(Editor, StylesAndCompletionUnderTheContentPolicy) {
  with_running_app([](RunningApp& app) {
    // Watched from the start of the next load on.
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(app.view());
    g_autoptr(WebKitUserScript) watch = webkit_user_script_new(
        "window.__violations = []; document.addEventListener('securitypolicyviolation',"
        " (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI), true);",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, watch);
    webkit_web_view_reload(app.view());
    ASSERT_TRUE(app.wait_for_page());
    click_into_editor(app);
    if (::testing::Test::HasFatalFailure()) return;
    // "prev" is offered once a line above has a result.
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "12"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    const std::string first_result = "return document.querySelector('.cm-notebookResultGutterCell')?.textContent";
    ASSERT_TRUE(app.spin_until([&] { return app.call(first_result) == "\"12\""; }));
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "pr"}));
    ASSERT_TRUE(app.spin_until(
        [&] { return app.call("return !!document.querySelector('.cm-tooltip-autocomplete li')") == "true"; }));
    EXPECT_EQ(app.call("return [getComputedStyle(document.querySelector('.cm-editor')).display,"
                       "  getComputedStyle(document.querySelector('.cm-tooltip-autocomplete')).position,"
                       "  getComputedStyle(document.querySelector('.cm-tooltip-autocomplete ul')).overflowY,"
                       "  window.__violations]"),
              R"(["flex","fixed","auto",[]])");
  });
}

// Whether the cursor stands in the visible text (right of the gutters, left
// of the vertical bar), and whether the text is scrolled sideways (by more
// than the margin the editor keeps at the line start).
constexpr const char* kReadCursor = R"js(
  const cursor = document.querySelector('.cm-cursor-primary')?.getBoundingClientRect();
  const scroller = document.querySelector('.cm-scroller');
  const from = document.querySelector('.cm-gutters').getBoundingClientRect().right;
  const to = scroller.getBoundingClientRect().left + scroller.clientWidth;
  return { inView: !!cursor && cursor.left >= from && cursor.right <= to, scrolled: scroller.scrollLeft > 20 };
)js";

// The scroller hides its own sideways overflow, yet the cursor stays in view:
// typing past the right edge, then Home and End on a line far wider than the
// window.
TEST(Editor, CursorStaysInViewSideways) {
  with_running_app([](RunningApp& app) {
    click_into_editor(app);
    if (::testing::Test::HasFatalFailure()) return;
    std::string line = "1";
    while (line.size() < 240) line += "+1";
    ASSERT_TRUE(xdotool({"type", "--delay", "5", line}));
    // All keys taken in: a key pressed before would land among the typed ones.
    const std::string typed = "return document.querySelector('.cm-line').textContent.length";
    ASSERT_TRUE(becomes_steadily(app, typed, std::to_string(line.size())));

    const auto expect_cursor_shown = [&](const char* why, bool scrolled) {
      const std::string expected = std::string(R"({"inView":true,"scrolled":)") + (scrolled ? "true}" : "false}");
      std::string seen;
      app.spin_until([&] {
        seen = app.call(kReadCursor);
        return seen == expected;
      });
      EXPECT_EQ(seen, expected) << why;
    };
    expect_cursor_shown("typed to the end of the line", true);
    ASSERT_TRUE(xdotool({"key", "Home"}));
    expect_cursor_shown("after Home", false);
    ASSERT_TRUE(xdotool({"key", "End"}));
    expect_cursor_shown("after End", true);
  });
}

// The editor's lines as the page shows them.
constexpr const char* kEditorLines =
    "return [...document.querySelectorAll('.cm-content .cm-line')].map((line) => line.textContent)";

// A name typed out in full while the completion list still offers it, at a
// person's pace: Return ends the line instead of "accepting" the same name.
TEST(Editor, ReturnAfterANameTypedInFullEndsTheLine) {
  with_running_app([](RunningApp& app) {
    click_into_editor(app);
    if (::testing::Test::HasFatalFailure()) return;
    // The tests before have left their text in the session.
    ASSERT_TRUE(xdotool({"key", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(becomes(app, kEditorLines, R"([""])"));
    ASSERT_TRUE(xdotool({"type", "--delay", "150", "salary = 4200"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    const std::string first_result = "return document.querySelector('.cm-notebookResultGutterCell')?.textContent";
    ASSERT_TRUE(app.spin_until([&] { return app.call(first_result) == "\"4200\""; }));
    ASSERT_TRUE(xdotool({"type", "--delay", "150", "k = sa"}));
    ASSERT_TRUE(app.spin_until([&] {
      return app.call("return document.querySelector('.cm-tooltip-autocomplete li')?.textContent") == "\"salary\"";
    }));
    ASSERT_TRUE(xdotool({"type", "--delay", "150", "lary"}));
    ASSERT_TRUE(xdotool({"key", "--delay", "150", "Return"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "150", "k"}));
    EXPECT_TRUE(becomes(app, kEditorLines, R"(["salary = 4200","k = salary","k"])"));
  });
}

// Launch and type: the editor has the keyboard without a click, at the start
// and again once the start-up update check's box is closed with Return.
TEST(Editor, TypingStartsAtOnce) {
  with_running_app([](RunningApp& app) {
    ASSERT_TRUE(app.spin_until([&] { return app.call("return !!document.querySelector('.cm-content')") == "true"; }));
    press(app.window(), {{"type", "--delay", "15", "zzz = 1"}});
    // At the start of the text the tests before have left in the session.
    const auto first_line_starts = [](const std::string& text) {
      return "return document.querySelector('.cm-content .cm-line').textContent.startsWith('" + text + "')";
    };
    EXPECT_TRUE(becomes(app, first_line_starts("zzz = 1"), "true")) << app.call(kEditorLines);

    ASSERT_EQ(app.call("localStorage.setItem('quorvell.appSettings.v1', '{\"checkUpdatesOnStartup\":true}');"
                       "location.reload(); return null"),
              "null");
    // Offline, the check fails at once; online it may find nothing newer.
    GtkWindow* box = nullptr;
    ASSERT_TRUE(app.spin_until([&] {
      for (const char* title : {"Update failed", "No update"}) {
        if (!box) box = toplevel_titled(app.window(), title);
      }
      return box != nullptr;
    }));
    g_object_add_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&box));
    press(box, {{"key", "Return"}});
    ASSERT_TRUE(app.spin_until([&] { return box == nullptr || !on_screen(box); }));
    if (box) g_object_remove_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&box));
    press(app.window(), {{"type", "--delay", "15", "yyy"}});
    EXPECT_TRUE(becomes(app, first_line_starts("yyyzzz = 1"), "true")) << app.call(kEditorLines);
  });
}

}  // namespace
}  // namespace quorvell::testing

int main(int argc, char** argv) { return quorvell::testing::run_desktop_tests(argc, argv, "editor-test"); }
