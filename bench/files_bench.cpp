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

GtkWidget* menu_bar_item(GtkWindow* window, std::string_view label) {
  for (GtkWidget* child : children_of(gtk_bin_get_child(GTK_BIN(window)))) {
    if (GTK_IS_MENU_BAR(child)) return menu_item(child, label);
  }
  return nullptr;
}

// Loads the page again with `recent` as its stored recent files and nothing
// else, and waits for its menu bar to offer the first one.
bool reload_with_recent(GtkWindow* window, WebKitWebView* view, const std::string& recent) {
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
  return spin_until(
      [&] {
        return call_page(view, "return !window.__benchOldPage && !!document.querySelector('.cm-content')") ==
                   json(true) &&
               menu_bar_item(window, entry) != nullptr;
      },
      60000);
}

// Resolves with the page clock at the animation frame after `ready()` first holds.
constexpr const char* frame_after_js = R"JS(
  window.__benchDone = new Promise((resolve) => {
    const check = () => (ready() ? requestAnimationFrame(() => resolve(performance.now())) : requestAnimationFrame(check));
    check();
  });
  return performance.now();)JS";

// Chooses the menu item and gives ms from then until the frame after `ready` holds.
double measure_menu_choice(GtkWindow* window, WebKitWebView* view, const std::string& label,
                           const std::string& ready) {
  GtkWidget* item = menu_bar_item(window, label);
  if (!item) {
    std::printf("no menu item %s\n", label.c_str());
    return -1;
  }
  const json start = call_page(view, "const ready = () => " + ready + ";" + frame_after_js);
  if (page_failed(start, "arming")) return -1;
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  const json end = call_page(view, "return await window.__benchDone", nullptr, 60000);
  if (page_failed(end, label.c_str())) return -1;
  return end.get<double>() - start.get<double>();
}

// Keydown in the search field until the frame after the counter was set
// (every setting replaces its text, so a count that stays the same counts too).
constexpr const char* arm_search_key_js = R"JS(
  const label = document.querySelector('.cm-search-hit-count');
  window.__searchKey = new Promise((resolve) => {
    let keyAt = 0;
    const observer = new MutationObserver(() => {
      observer.disconnect();
      requestAnimationFrame(() => resolve(performance.now() - keyAt));
    });
    window.addEventListener('keydown', () => {
      keyAt = performance.now();
      observer.observe(label, { childList: true, attributes: true, characterData: true, subtree: true });
    }, { capture: true, once: true });
  });
  return true;)JS";

std::vector<double> measure_search(GtkWindow* window, WebKitWebView* view) {
  if (!click_into_editor(window, view)) return {};
  xdotool({"key", "ctrl+f"});
  if (!spin_until([&] { return call_page(view, "return !!document.querySelector('.cm-search-hit-count')") == json(true); },
                  10000)) {
    std::printf("the search panel did not open\n");
    return {};
  }
  const char* letters = "eatonrisl";
  std::vector<double> times;
  for (int run = 0; run < search_runs + 1; ++run) {
    if (page_failed(call_page(view, arm_search_key_js), "search key")) break;
    xdotool({"key", std::string(1, letters[run % 9])});
    const json ms = call_page(view, "return await window.__searchKey", nullptr, 10000);
    if (!ms.is_number()) {
      std::printf("search key %d not seen: %s\n", run, ms.dump().c_str());
      break;
    }
    if (run > 0) times.push_back(ms.get<double>());  // the first is a warm-up
    xdotool({"key", "BackSpace"});
    spin_until([&] { return call_page(view, "return document.querySelector('.cm-search-hit-count').hidden") == json(true); },
               10000);
  }
  return times;
}

struct Results {
  std::vector<double> open, save, search;
  json counts;
};

void measure(GtkWindow* window, WebKitWebView* view, const std::string& path, Results& out) {
  std::printf("opening and saving, %d loads ...\n", file_runs);
  std::fflush(stdout);
  const std::string shown_with_results =
      "document.querySelectorAll('.tabBarTab').length === 2 && "
      "document.querySelectorAll('.cm-notebookResultGutterCell').length > 0";
  for (int run = 0; run < file_runs + 1; ++run) {
    if (!reload_with_recent(window, view, path)) {
      std::printf("the page did not come back with its recent file\n");
      return;
    }
    const double open = measure_menu_choice(window, view, "1. big.quor", shown_with_results);
    if (open < 0) break;
    // One character more, at the end: the tab is dirty.
    call_page(view, R"JS(
      document.querySelector('.cm-content').focus();
      document.execCommand('selectAll');
      document.getSelection().collapseToEnd();
      document.execCommand('insertText', false, '1');
      return true;)JS");
    if (!spin_until([&] { return call_page(view, "return !!document.querySelector('.tabBarTab--dirty')") == json(true); },
                    10000)) {
      std::printf("the opened tab did not take the change\n");
      break;
    }
    const double save = measure_menu_choice(window, view, "Save", "!document.querySelector('.tabBarTab--dirty')");
    if (save < 0) break;
    if (run > 0) {  // the first is a warm-up
      out.open.push_back(open);
      out.save.push_back(save);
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
  print_row("one-letter query typed, 10,000 lines -> counted (" + std::to_string(r.search.size()) + ")",
            figures_of(r.search), "ms", "<= 16 ms", 16);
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
          return call_page(view, "return document.readyState === 'complete' && !!document.querySelector('.cm-content')") ==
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
