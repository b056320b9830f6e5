// Notebook files and the search counter in the real program's web view,
// measured from the page's side. Needs a display:
// `xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/files_bench`.
//
// 1. Opening: the menu bar's Open Recent entry for a 10,000-line file chosen
//    until the animation frame after its results are painted in the new tab
//    (the file read, decoded, shown and evaluated by the engine).
// 2. Saving: the menu bar's Save chosen for that tab, changed by one
//    character, until the frame after the tab shows it clean (the text
//    encoded and written by the file service).
// 3. Counting: a one-letter query typed into the search field of that
//    notebook (real X key presses), keydown until the frame after the
//    counter was set.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "notebook_generator.h"
#include "page_driver.h"
#include "widgets.h"

namespace {

using namespace quorvell::bench;
using quorvell::testing::children_of;

constexpr int file_runs = 8;
constexpr int search_runs = 21;  // letters typed, each after the query was emptied
constexpr std::uint64_t seed = 0x7ab5'2024;

// The menu item labelled `label` anywhere in the window's menu bar.
GtkWidget* menu_item(GtkWidget* shell, std::string_view label) {
  for (GtkWidget* item : children_of(shell)) {
    if (!GTK_IS_MENU_ITEM(item) || GTK_IS_SEPARATOR_MENU_ITEM(item)) continue;
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (text && label == text) return item;
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
      if (GtkWidget* found = menu_item(submenu, label)) return found;
    }
  }
  return nullptr;
}

GtkWidget* menu_bar(GtkWindow* window) {
  for (GtkWidget* child : children_of(gtk_bin_get_child(GTK_BIN(window)))) {
    if (GTK_IS_MENU_BAR(child)) return child;
  }
  return nullptr;
}

GtkWidget* menu_bar_item(GtkWindow* window, std::string_view label) {
  GtkWidget* bar = menu_bar(window);
  return bar ? menu_item(bar, label) : nullptr;
}

// Loads the page again with `recent` as its stored recent files and nothing
// else, and waits for its menu bar to offer it. The first page's menu must be
// in place before: coming after the new page's, it would replace it.
bool reload_with_recent(GtkWindow* window, WebKitWebView* view, const std::string& recent) {
  if (!spin_until(
          [&] {
            GtkWidget* bar = menu_bar(window);
            return bar && !children_of(bar).empty();
          },
          60000)) {
    std::printf("the first page installed no menu\n");
    return false;
  }
  const json started = call_page(view, R"JS(
    localStorage.clear();
    localStorage.setItem('quorvell.recentFiles.v1', JSON.stringify([recent]));
    // No update check at start: its box would come up during the measures.
    localStorage.setItem('quorvell.appSettings.v1', JSON.stringify({ checkUpdatesOnStartup: false }));
    Storage.prototype.setItem = () => {};
    window.__benchOldPage = true;
    location.reload();
    return true;)JS",
                                 PageArguments().text("recent", recent).done());
  if (page_failed(started, "reload")) return false;
  const std::string entry = "1. " + std::filesystem::path(recent).filename().string();
  if (!spin_until(
          [&] {
            return menu_bar_item(window, entry) != nullptr &&
                   call_page(view, "return !window.__benchOldPage && !!document.querySelector('.cm-content')") ==
                       json(true);
          },
          60000)) {
    return false;
  }
  // The session keeps closed tabs with their text: a few closed copies of
  // the file fill the storage, and the page's box about it would take the
  // keys. Its writes come after the paint and are page_bench's to measure.
  return !page_failed(call_page(view, R"JS(
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (name, value) {
      if (name !== 'quorvell.appSession.v1') setItem.call(this, name, value);
    };
    return true;)JS"),
                      "storage");
}

// Resolves with the page clock at the animation frame after `ready()` first holds.
constexpr const char* frame_after_js = R"JS(
  window.__benchDone = new Promise((resolve) => {
    const check = () => (ready() ? requestAnimationFrame(() => resolve(performance.now())) : requestAnimationFrame(check));
    check();
  });
  return performance.now();)JS";

// Chooses the menu item and gives ms from then until the frame after `ready`
// holds. The item is looked up last: the page may have rebuilt its menu (and
// the old items are gone) while the page was armed.
double measure_menu_choice(GtkWindow* window, WebKitWebView* view, const std::string& label, const std::string& ready) {
  const json start = call_page(view, "const ready = () => " + ready + ";" + frame_after_js);
  if (page_failed(start, "arming")) return -1;
  GtkWidget* item = menu_bar_item(window, label);
  if (!item) {
    std::printf("no menu item %s\n", label.c_str());
    return -1;
  }
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  const json end = call_page(view, "return await window.__benchDone", nullptr, 60000);
  if (page_failed(end, label.c_str())) return -1;
  return end.get<double>() - start.get<double>();
}

// Keydown in the search field until the frame after the counter was set
// (every setting replaces its text, so a count that stays the same counts
// too); beside it, keydown until the counter was set and, when that came
// later, until the key was released (xdotool holds it a few ms, a typist
// much longer; the panel used to take its query only then).
constexpr const char* arm_search_key_js = R"JS(
  const label = document.querySelector('.cm-search-hit-count');
  window.__searchKey = new Promise((resolve) => {
    let keyAt = 0, releasedAt = 0;
    const observer = new MutationObserver(() => {
      observer.disconnect();
      const countedAt = performance.now();
      requestAnimationFrame(() => resolve({
        frame: performance.now() - keyAt, counted: countedAt - keyAt, released: releasedAt ? releasedAt - keyAt : null }));
    });
    window.addEventListener('keydown', () => {
      keyAt = performance.now();
      observer.observe(label, { childList: true, attributes: true, characterData: true, subtree: true });
    }, { capture: true, once: true });
    window.addEventListener('keyup', () => { releasedAt = performance.now(); }, { capture: true, once: true });
  });
  return true;)JS";

struct SearchTimes {
  std::vector<double> frame, counted, released;
};

SearchTimes measure_search(GtkWindow* window, WebKitWebView* view) {
  if (!click_into_editor(window, view)) return {};
  xdotool({"key", "ctrl+f"});
  if (!spin_until(
          [&] { return call_page(view, "return !!document.querySelector('.cm-search-hit-count')") == json(true); },
          10000)) {
    std::printf("the search panel did not open\n");
    return {};
  }
  const char* letters = "eatonrisl";
  SearchTimes times;
  for (int run = 0; run < search_runs + 1; ++run) {
    if (page_failed(call_page(view, arm_search_key_js), "search key")) break;
    xdotool({"key", std::string(1, letters[run % 9])});
    const json ms = call_page(view, "return await window.__searchKey", nullptr, 10000);
    if (!ms.is_object()) {
      std::printf("search key %d not seen: %s\n", run, ms.dump().c_str());
      break;
    }
    if (run > 0) {  // the first is a warm-up
      times.frame.push_back(ms["frame"].get<double>());
      times.counted.push_back(ms["counted"].get<double>());
      if (ms["released"].is_number()) times.released.push_back(ms["released"].get<double>());
    }
    xdotool({"key", "BackSpace"});
    spin_until(
        [&] { return call_page(view, "return document.querySelector('.cm-search-hit-count').hidden") == json(true); },
        10000);
  }
  return times;
}

struct Results {
  std::vector<double> open, save;
  SearchTimes search;
};

void measure(GtkWindow* window, WebKitWebView* view, const std::string& path, Results& out) {
  if (!reload_with_recent(window, view, path)) {
    std::printf("the page did not come back with its recent file\n");
    return;
  }
  std::printf("opening and saving, %d times ...\n", file_runs);
  std::fflush(stdout);
  const std::string open_item = "1. " + std::filesystem::path(path).filename().string();
  const std::string shown_with_results =
      "document.querySelectorAll('.tabBarTab').length === 2 && "
      "document.querySelectorAll('.cm-notebookResultGutterCell').length > 0";
  for (int run = 0; run < file_runs + 1; ++run) {
    const double open = measure_menu_choice(window, view, open_item, shown_with_results);
    if (open < 0) return;
    // A line of its own typed in at the top (100, 101, ...): the tab is
    // dirty. Saving waits for the answer to that edit, so that the figure
    // is the save's alone.
    const std::string number = std::to_string(100 + run);
    const json typed = call_page(view, R"JS(
      document.querySelector('.cm-content').focus();
      document.getSelection().collapse(document.querySelector('.cm-line'), 0);
      document.execCommand('insertText', false, number);
      document.execCommand('insertParagraph');
      return true;)JS",
                                 PageArguments().text("number", number).done());
    if (page_failed(typed, "typing")) return;
    if (!spin_until(
            [&] {
              return call_page(view, R"JS(
                const cells = [...document.querySelectorAll('.cm-notebook-result-gutter .cm-gutterElement')]
                  .filter((cell) => cell.style.visibility !== 'hidden');
                return !!document.querySelector('.tabBarTab--dirty') && cells[0]?.textContent === number;)JS",
                               PageArguments().text("number", number).done()) == json(true);
            },
            30000)) {
      std::printf("the opened tab did not take the change\n");
      return;
    }
    const double save = measure_menu_choice(window, view, "Save", "!document.querySelector('.tabBarTab--dirty')");
    if (save < 0) return;
    if (run > 0) {  // the first is a warm-up
      out.open.push_back(open);
      out.save.push_back(save);
    }
    if (run == file_runs) break;  // the search counts in this tab
    const json closed = call_page(view, R"JS(
      document.querySelector('.tabBarTab--active .tabBarTabClose').click();
      return true;)JS");
    if (page_failed(closed, "closing") ||
        !spin_until(
            [&] {
              return call_page(view, "return document.querySelectorAll('.tabBarTab').length === 1") == json(true);
            },
            10000)) {
      std::printf("the opened tab did not close\n");
      return;
    }
  }
  std::printf("counting in the search field ...\n");
  std::fflush(stdout);
  out.search = measure_search(window, view);
}

void print_report(const Results& r) {
  std::printf("\nQuorvell files benchmark: WebKitGTK %u.%u.%u; ", webkit_get_major_version(),
              webkit_get_minor_version(), webkit_get_micro_version());
  std::ifstream loadavg("/proc/loadavg");
  std::string one;
  loadavg >> one;
  std::printf("load average at the end %s on %u CPUs\n\n", one.c_str(), g_get_num_processors());
  print_header();
  print_row("open a 10,000-line file until its results paint (" + std::to_string(r.open.size()) + ")",
            figures_of(r.open), "ms", "<= 200 ms", 200);
  print_row("save it (one change) until the tab is clean", figures_of(r.save), "ms", "<= 50 ms", 50);
  print_row("one-letter query typed, 10,000 lines -> counted (" + std::to_string(r.search.frame.size()) + ")",
            figures_of(r.search.frame), "ms", "<= 16 ms", 16);
  print_row("  keydown -> counter set", figures_of(r.search.counted), "ms");
  print_row("  keydown -> key released, if before that (" + std::to_string(r.search.released.size()) + ")",
            figures_of(r.search.released), "ms");
}

}  // namespace

int main() {
  // The file scope is the home directory: the notebook lives in a private one.
  const std::string data_home = use_private_data_home("quorvell-files-bench");
  g_setenv("HOME", data_home.c_str(), TRUE);
  const std::string path = data_home + "/big.quor";
  std::ofstream(path, std::ios::binary) << generate_notebook(10'000, 60, seed);

  Results results;
  run_with_page([&](GtkWindow* window, WebKitWebView* view) {
    const bool loaded = spin_until(
        [view] {
          return call_page(view,
                           "return document.readyState === 'complete' && !!document.querySelector('.cm-content')") ==
                 json(true);
        },
        60000);
    if (loaded) {
      measure(window, view, path, results);
    } else {
      std::printf("the page did not load\n");
    }
  });

  print_report(results);
  std::error_code ignored;
  std::filesystem::remove_all(data_home, ignored);
  return 0;
}
