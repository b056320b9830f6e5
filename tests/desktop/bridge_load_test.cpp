// The bridge under load in the real program: a long ledger pasted in, a
// plain reply too large to give, a burst of calls beyond the descriptor
// limit, and the page's process ending under it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "processes.h"
#include "shell/page_bridge_protocol.h"

namespace quorvell::testing {
namespace {

// True once `script`'s JSON text is `expected`; on a timeout, the last one is reported.
bool editor_ready(const RunningApp& app) {
  return app.call("return !!document.querySelector('.cm-content')") == "true";
}

std::vector<pid_t> web_processes() { return descendants_named("WebKitWebProces"); }

std::size_t open_descriptors(pid_t pid) {
  const auto fds = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd");
  return static_cast<std::size_t>(std::distance(fds, std::filesystem::directory_iterator()));
}

// The result cell beside the line whose text is `text`, once the editor
// shows that line; "none" while it does not.
std::string result_beside(const RunningApp& app, const std::string& text) {
  return app.call(
      "const line = [...document.querySelectorAll('.cm-content .cm-line')].find((l) => l.textContent === " + text +
      "); if (!line) return 'none'; const top = line.getBoundingClientRect().top;"
      "const cell = [...document.querySelectorAll('.cm-notebookResultGutterCell')]"
      ".find((c) => Math.abs(c.getBoundingClientRect().top - top) < 4);"
      "return cell ? cell.textContent : 'none'");
}

// A ledger whose every line names a new item is the shape whose reply grows
// with the square of its lines; pasted through the clipboard as a user would.
TEST(LongNotebook, PastedLedgerShowsFirstAndLastResultsAndCompletes) {
  with_running_app([](RunningApp& app) {
    ASSERT_TRUE(app.spin_until([&] { return editor_ready(app); }));
    std::string ledger;
    for (int i = 1; i < 10000; ++i) ledger += "item" + std::to_string(i) + " = $" + std::to_string(i) + "\n";
    ledger += "item10000 = item1 + item9999";
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), ledger.c_str(), -1);
    ASSERT_EQ(app.call("document.querySelector('.cm-content').focus(); return null"), "null");
    webkit_web_view_execute_editing_command(app.view(), WEBKIT_EDITING_COMMAND_PASTE);

    // The paste leaves the cursor, and the view, on the last line.
    ASSERT_TRUE(app.spin_until([&] { return result_beside(app, "'item10000 = item1 + item9999'") == R"("$10000")"; }))
        << result_beside(app, "'item10000 = item1 + item9999'");

    // The last line sees every name but its own (the word typed is not offered).
    ASSERT_EQ(app.call("document.execCommand('insertText', false, ' + item999'); return null"), "null");
    const std::string offered =
        "return [...document.querySelectorAll('.cm-tooltip-autocomplete .cm-completionLabel')]"
        ".map((label) => label.textContent).filter((name) => ['item9990', 'item9999', "
        "'item10000'].includes(name)).sort()";
    EXPECT_TRUE(becomes(app, offered, R"(["item9990","item9999"])"));

    // Back to the top (asked again while the view still scrolls or draws).
    std::string first;
    app.spin_until([&] {
      app.call("document.querySelector('.cm-scroller').scrollTop = 0; return null");
      return (first = result_beside(app, "'item1 = $1'")) == R"("$1")";
    });
    EXPECT_EQ(first, R"("$1")");
  });
}

// Far more calls at once than a web process has descriptors: each answers,
// or fails with the bridge's own error; no descriptor is left behind, and
// the page goes on working.
// Every line a new name: the plain reply would list 8 million names (60 MB)
// and is refused at once; the transport form the page uses still answers.
TEST(LongNotebook, APlainReplyBeyondItsBoundIsRefusedWhereTheTransportFormAnswers) {
  with_running_app([](RunningApp& app) {
    EXPECT_EQ(app.call("const document = Array.from({ length: 4000 }, (_, i) => `name${i} = ${i}`).join('\\n');"
                       "const ipc = window.__QUORVELL_IPC__;"
                       "const plain = await ipc.invoke('evaluate_notebook', { document }).catch((error) => error);"
                       "const transport = await ipc.invokeTransport('evaluate_notebook', { document });"
                       "return [plain, transport.lines.length, transport.variables.length]"),
              R"(["the reply would be larger than 16 MiB; ask for it in its transport form",4000,3999])");
  });
}

TEST(Burst, CallsBeyondTheDescriptorLimitAnswerOrFailClearly) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limited), 0);  // the web process starts under it
  with_running_app([](RunningApp& app) {
    ASSERT_TRUE(app.spin_until([&] { return editor_ready(app); }));
    const std::vector<pid_t> pids = web_processes();
    ASSERT_EQ(pids.size(), 1u);
    std::ifstream limits("/proc/" + std::to_string(pids[0]) + "/limits");
    const std::string table((std::istreambuf_iterator<char>(limits)), std::istreambuf_iterator<char>());
    ASSERT_NE(table.find("Max open files            1024"), std::string::npos) << table;
    const std::size_t before = open_descriptors(pids[0]);

    // Each reply (a line per "1", over 100 KB) is too large to go inline.
    // Every call is evaluated: in the sanitizer build that takes a minute.
    const std::string outcome = app.call(
        "window.__beforeBurst = true;"
        "const args = { document: '1\\n'.repeat(999) + '1', activeLineIndex: null, resultFormat: {"
        "  maximumFractionDigits: 2, roundingMode: 'halfEven', thousandSeparator: 'none', decimalSeparator: 'period' } "
        "};"
        "const calls = Array.from({ length: 1100 }, () => window.__QUORVELL_IPC__.invoke('evaluate_notebook', args));"
        "const settled = await Promise.allSettled(calls);"
        "const answered = settled.filter((s) => s.status === 'fulfilled' && s.value.lines.length === 1000).length;"
        "const failures = [...new Set(settled.filter((s) => s.status === 'rejected').map((s) => s.reason))];"
        "return { answered: answered > 0, all: answered + settled.filter((s) => s.status === 'rejected').length,"
        "  failures };",
        300000);
    EXPECT_EQ(outcome, std::string(R"({"answered":true,"all":1100,"failures":[")") +
                           shell::page_bridge::no_region_failure + R"("]})");

    EXPECT_LT(open_descriptors(pids[0]), before + 64);
    EXPECT_EQ(web_processes(), pids);
    // The same page, and its calls still answer.
    EXPECT_EQ(app.call("return window.__beforeBurst === true && (await window.__QUORVELL_IPC__.invoke("
                       "'evaluate_notebook', { document: '2 + 3', activeLineIndex: 0, resultFormat: {"
                       "  maximumFractionDigits: 2, roundingMode: 'halfEven', thousandSeparator: 'none',"
                       "  decimalSeparator: 'period' } })).lines[0].resultText"),
              R"("5")");
  });
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

// The page's process killed from outside: the window loads the page again,
// and the session in local storage brings its tabs back.
TEST(PageProcess, KilledProcessReloadsThePageWithItsTabs) {
  with_running_app([](RunningApp& app) {
    ASSERT_TRUE(app.spin_until([&] { return editor_ready(app); }));
    const std::string titles =
        "return [...document.querySelectorAll('.tabBarTab .tabBarTabTitle')].map((t) => t.textContent)";
    // A tab of its own, whatever the session held before.
    const std::string count = "return document.querySelectorAll('.tabBarTab').length";
    const std::string tabs_before = app.call(count);
    ASSERT_EQ(app.call("document.querySelector('.tabBarNewBtn').click(); return null"), "null");
    ASSERT_TRUE(app.spin_until([&] { return app.call(count) != tabs_before; }));
    ASSERT_EQ(app.call("document.querySelector('.cm-content').focus(); document.execCommand('selectAll');"
                       "document.execCommand('insertText', false, '// Rent\\n1200'); return null"),
              "null");
    ASSERT_TRUE(
        becomes(app, "return document.querySelector('.tabBarTab--active .tabBarTabTitle').textContent", R"("Rent")"));
    ASSERT_TRUE(becomes(app,
                        "const { tabs } = JSON.parse(localStorage.getItem('quorvell.appSession.v1'));"
                        "return tabs.at(-1).content",
                        R"("// Rent\n1200")"));
    const std::string shown = app.call(titles);
    ASSERT_EQ(app.call("window.__beforeKill = true; return null"), "null");

    const std::vector<pid_t> pids = web_processes();
    ASSERT_EQ(pids.size(), 1u);
    ASSERT_EQ(kill(pids[0], SIGKILL), 0);
    // The page answers again once a new process has loaded it. (Reading
    // /proc on every turn of the loop instead would starve the loop in the
    // sanitizer build.)
    ASSERT_TRUE(app.wait_for_page());
    ASSERT_TRUE(
        becomes(app, "return window.__beforeKill === undefined && !!document.querySelector('.cm-content')", "true"));
    const std::vector<pid_t> now = web_processes();
    EXPECT_EQ(now.size(), 1u);
    EXPECT_NE(now, pids);
    EXPECT_TRUE(becomes(app, titles, shown));
    EXPECT_TRUE(
        becomes(app, "return document.querySelector('.tabBarTab--active .tabBarTabTitle').textContent", R"("Rent")"));
  });
}

}  // namespace
}  // namespace quorvell::testing

int main(int argc, char** argv) { return quorvell::testing::run_desktop_tests(argc, argv, "bridge-load-test"); }
