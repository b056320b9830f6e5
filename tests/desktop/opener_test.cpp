// The opener service in the real program under Xvfb: the scope check, the
// hand-over to the system's handler (a stand-in registered for http, https
// and mailto that writes down the URL it gets), and the link-click script.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "lib/startup.h"

namespace quorvell::testing {
namespace {

// Where the stand-in handler writes each URL it is started with, one a line.
std::string opened_file;

std::vector<std::string> opened() {
  std::vector<std::string> lines;
  std::ifstream in(opened_file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The handler runs as a process of its own: wait for its `count` lines. Each
// launch was answered to the page before, so no other line is on its way.
std::vector<std::string> wait_for_opened(const RunningApp& app, std::size_t count) {
  app.spin_until([&] { return opened().size() >= count; });
  std::vector<std::string> lines = opened();
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string open_url(const RunningApp& app, const std::string& url) {
  return app.call("return await window.__QUORVELL_IPC__.invoke('opener|open_url', {url: " + url + "})");
}

TEST(OpenUrl, OnlyTheSchemesOfTheScope) {
  struct Case {
    const char* url;  // as JavaScript
    const char* answer;
  };
  const Case cases[] = {
      {"'file:///etc/passwd'", R"x("error: not allowed to open: file:///etc/passwd")x"},
      {"'javascript:alert(1)'", R"x("error: not allowed to open: javascript:alert(1)")x"},
      {"'ftp://example.com/notes.quor'", R"x("error: not allowed to open: ftp://example.com/notes.quor")x"},
      {"'data:text/html,<p>hi'", R"x("error: not allowed to open: data:text/html,<p>hi")x"},
      // The scheme alone is not enough: the pattern names a host.
      {"'https:example.com'", R"x("error: not allowed to open: https:example.com")x"},
      {"'a file.txt'", R"x("error: not a valid URL: a file.txt")x"},
      // What stands before an "@" looks like the host, but is not where the link goes.
      {"'https://trusted.example@evil.example/'",
       R"x("error: not allowed to open a URL with user information: https://trusted.example@evil.example/")x"},
      {"'http://user:pw@example.com/'",
       R"x("error: not allowed to open a URL with user information: http://user:pw@example.com/")x"},
      // Spaces and control characters could split the URL or hide a part of it.
      {"'https://example.com\\nhttps://evil.example'",
       R"x("error: not a valid URL: https://example.com\nhttps://evil.example")x"},
      {"'https://exa mple.com/'", R"x("error: not a valid URL: https://exa mple.com/")x"},
      {"'https://example.com/\\t'", R"x("error: not a valid URL: https://example.com/\t")x"},
      {"'https://example.com/\\x7f'", "\"error: not a valid URL: https://example.com/\x7f\""},
      {"'https://example.com/\\u0085'", "\"error: not a valid URL: https://example.com/\xc2\x85\""},
      {"' https://example.com/'", R"x("error: not a valid URL:  https://example.com/")x"},
      {"42", R"x("error: invalid args `url` for command `opener|open_url`: expected a string")x"},
      {"'https://example.com/about?x=1#top'", "null"},
      // Launched as written out again after parsing: the scheme in lower case.
      {"'HTTPS://example.com/upper'", "null"},
      // Handed over as one argument: nothing in it reaches a shell.
      {"'https://example.com/a;b&c=$(id)'", "null"},
  };
  std::remove(opened_file.c_str());
  with_running_app([&](RunningApp& app) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.url);
      EXPECT_EQ(open_url(app, c.url), c.answer);
    }
    EXPECT_EQ(wait_for_opened(app, 3),
              (std::vector<std::string>{"https://example.com/a;b&c=$(id)", "https://example.com/about?x=1#top",
                                        "https://example.com/upper"}));
  });
}

TEST(OpenUrl, MailLinksKeepOnlyTheMessageFields) {
  const char* urls[] = {
      "'mailto:x@example.com?attach=/etc/passwd'",
      "'mailto:x@example.com?subject=Hi%20there&attach=/etc/passwd&body=a%26b&%61ttach=~/.ssh/id_rsa&CC=y@example.com'",
      "'mailto:x@example.com?to=z@example.com&bcc=w@example.com&attachment=a&x-attach=b&=c&body'",
      // A second "?", a ";" or a "#" stays inside the value it stands in.
      "'mailto:w@example.com?subject=x?attach=/etc/passwd;attach=/etc/shadow#attach=/etc/group'",
  };
  std::remove(opened_file.c_str());
  with_running_app([&](RunningApp& app) {
    for (const char* url : urls) {
      SCOPED_TRACE(url);
      EXPECT_EQ(open_url(app, url), "null");
    }
    EXPECT_EQ(wait_for_opened(app, 4),
              (std::vector<std::string>{"mailto:w@example.com?subject=x%3Fattach%3D%2Fetc%2Fpasswd%3Battach%3D%2Fetc"
                                        "%2Fshadow",
                                        "mailto:x@example.com",
                                        "mailto:x@example.com?subject=Hi%20there&body=a%26b&cc=y@example.com",
                                        "mailto:x@example.com?to=z@example.com&bcc=w@example.com&body="}));
  });
}

TEST(OpenUrl, ABurstOfCallsStartsAFewHandlers) {
  std::remove(opened_file.c_str());
  with_running_app([&](RunningApp& app) {
    // 60 calls at once, as a script in the page can make them.
    const std::string script = R"JS(
      const ipc = window.__QUORVELL_IPC__;
      const results = await Promise.allSettled(Array.from({length: 60},
          (_, i) => ipc.invoke('opener|open_url', {url: 'https://example.com/burst/' + i})));
      const refused = results.filter((r) => r.status === 'rejected')
          .map((r) => (typeof r.reason === 'string' ? r.reason : r.reason.message).replace(/[0-9]+$/, 'N'));
      return [results.length - refused.length, [...new Set(refused)]];)JS";
    EXPECT_EQ(app.call(script), R"([5,["not opened, more than 5 links in 10 seconds: https://example.com/burst/N"]])");
    EXPECT_EQ(wait_for_opened(app, 5).size(), 5u);
  });
}

TEST(LinkClick, OutsideLinksGoToTheOpener) {
  struct Case {
    const char* name;
    const char* href;
    const char* target;
    const char* event;  // MouseEvent options besides bubbles and cancelable
    bool page_prevents;
    bool taken;  // the script took the click (prevented it)
  };
  const Case cases[] = {
      {"new window", "https://example.com/about", "_blank", "{button: 0}", false, true},
      {"ctrl", "http://example.com/ctrl", "", "{button: 0, ctrlKey: true}", false, true},
      {"shift", "mailto:someone@example.com", "", "{button: 0, shiftKey: true}", false, true},
      {"same window", "https://example.com/same", "", "{button: 0}", false, false},
      {"file", "file:///etc/passwd", "_blank", "{button: 0}", false, false},
      {"middle button", "https://example.com/middle", "_blank", "{button: 1}", false, false},
      {"alt", "https://example.com/alt", "_blank", "{button: 0, altKey: true}", false, false},
      {"meta", "https://example.com/meta", "_blank", "{button: 0, metaKey: true}", false, false},
      {"page took it", "https://example.com/page", "_blank", "{button: 0}", true, false},
  };
  std::remove(opened_file.c_str());
  with_running_app([&](RunningApp& app) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The click lands on a span inside the link, as a real one would.
      const std::string script = std::string("const a = document.createElement('a'); a.href = '") + c.href +
                                 "'; a.target = '" + c.target +
                                 "'; const span = document.createElement('span'); span.textContent = 'link';"
                                 "a.append(span); document.body.append(a);" +
                                 (c.page_prevents ? "a.addEventListener('click', (e) => e.preventDefault());" : "") +
                                 "const kept = span.dispatchEvent(new MouseEvent('click', Object.assign({bubbles: "
                                 "true, cancelable: true, composed: true}, " +
                                 c.event + "))); a.remove(); return !kept";
      EXPECT_EQ(app.call(script), (c.taken || c.page_prevents) ? "true" : "false");
    }
    EXPECT_EQ(wait_for_opened(app, 3), (std::vector<std::string>{"http://example.com/ctrl", "https://example.com/about",
                                                                 "mailto:someone@example.com"}));
    EXPECT_STREQ(webkit_web_view_get_uri(app.view()), "quorvell://app/index.html");
    EXPECT_EQ(app.call("return location.href"), "\"quorvell://app/index.html\"");
  });
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace
}  // namespace quorvell::testing

int main(int argc, char** argv) {
  // A home of the test's own, where the stand-in handler is the default for
  // web and mail links. GIO reads these before the first launch.
  gchar* made = g_dir_make_tmp("quorvell-opener-test-XXXXXX", nullptr);
  const std::string root = made;
  g_free(made);
  using quorvell::testing::write_file;
  quorvell::testing::opened_file = root + "/opened.txt";
  const std::string handler = root + "/handler";
  write_file(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + quorvell::testing::opened_file + "'\n");
  g_chmod(handler.c_str(), 0755);
  g_mkdir_with_parents((root + "/data/applications").c_str(), 0700);
  g_mkdir_with_parents((root + "/config").c_str(), 0700);
  write_file(root + "/data/applications/quorvell-test-opener.desktop",
             "[Desktop Entry]\nType=Application\nName=Link recorder\nNoDisplay=true\nExec=" + handler +
                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n");
  write_file(
      root + "/config/mimeapps.list",
      "[Default Applications]\nx-scheme-handler/http=quorvell-test-opener.desktop\n"
      "x-scheme-handler/https=quorvell-test-opener.desktop\nx-scheme-handler/mailto=quorvell-test-opener.desktop\n");
  g_setenv("XDG_DATA_HOME", (root + "/data").c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), TRUE);
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  g_setenv("GTK_USE_PORTAL", "0", TRUE);
  ::testing::InitGoogleTest(&argc, argv);
  quorvell::end_process(RUN_ALL_TESTS());
}
