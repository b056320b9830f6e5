/*
 * Formats the benchmark's results as tables: first the goal rows, then where the time goes. The
 * goal rows are start-up against the bare view, invoke latency and evaluate_notebook per notebook.
 * The detail is the stages of each start and the parts of each evaluate_notebook call. Each row
 * turns a vector of milliseconds into Figures with figures_of and prints it with print_row after a
 * print_header. The detail sections are skipped when their samples are empty, so a run of only
 * start-up or only round trips prints just its own part.
 */
#include "report.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "page_driver.h"

namespace quorvell::bench {
namespace {

// Samples lacking the stage are left out rather than counted as zero, so a row's count can fall
// below the number of starts.
std::vector<double> stage_of(const std::vector<StartSample>& samples, const char* stage) {
  std::vector<double> out;
  for (const StartSample& s : samples) {
    if (const auto at = s.ms.find(stage); at != s.ms.end()) out.push_back(at->second);
  }
  return out;
}

void print_stage_rows(const std::vector<StartSample>& samples, bool program) {
  struct Stage {
    const char* key;
    const char* label;
    bool program_only;
  };
  // Rows run in order of time after the spawn, and each key looks up an entry of StartSample::ms.
  // The program_only rows are dropped from the bare view's table.
  static constexpr Stage stages[] = {
      {"main", "  main() entered", false},
      {"thread", "  run(): context thread asked for", true},
      {"context_end", "  application context built", true},
      {"display", "  GTK has opened the display", false},
      {"web_process", "  first web process launched", false},
      {"window", "  window and web view created, shown", false},
      {"mapped", "  window mapped (map-event)", false},
      {"committed", "  load committed", false},
      {"document", "  index.html received (responseEnd)", false},
      {"interactive", "  document parsed (domInteractive)", false},
      {"dcl", "  DOMContentLoaded (module script has run)", false},
      {"rendered", "  #root first rendered (MutationObserver)", false},
      {"evaluation", "  first evaluate_notebook reached the shell", true},
      {"painted", "  rendered frame drawn (2nd animation frame)", false},
      {"detected", "  seen by the 4 ms poll", false},
  };
  for (const Stage& stage : stages) {
    if (stage.program_only && !program) continue;
    print_row(stage.label, figures_of(stage_of(samples, stage.key)), "ms");
  }
  // This comes from the kernel's start time, counted in whole clock ticks, so it is far coarser
  // than the other rows.
  std::vector<double> pre;
  for (const StartSample& s : samples) pre.push_back(s.since_process_start_at_main);
  print_row("  (kernel process start -> main, 10 ms ticks)", figures_of(pre), "ms");
}

void print_start_stages(const StartResults& starts) {
  std::printf(
      "\nstart-up stages of the program, ms after the spawn began (%zu starts, same data directory, "
      "after 1 warm-up)\n",
      starts.samples.size());
  print_header();
  print_stage_rows(starts.samples, true);
  print_row(
      "  window mapped, the real program (X client watch, " + std::to_string(starts.program_mapped_ms.size()) + ")",
      figures_of(starts.program_mapped_ms), "ms");
  print_row(
      "  window mapped, this binary \"start\" (same watch, " + std::to_string(starts.child_mapped_ms.size()) + ")",
      figures_of(starts.child_mapped_ms), "ms");
  {
    std::vector<double> before, after;
    for (const StartSample& s : starts.samples) {
      before.push_back(s.clock_before_poll);
      after.push_back(s.clock_after_poll);
    }
    print_row("  clock check: page now - poll sent (>= 0)", figures_of(before), "ms");
    print_row("  clock check: poll back - page now (>= 0)", figures_of(after), "ms");
  }
  std::printf("\nthe bare web view, taking turns with the program (%zu starts)\n", starts.bare_samples.size());
  print_header();
  print_stage_rows(starts.bare_samples, false);
}

void print_evaluate_split(const Notebook& n, const RoundTrips::Evaluate& e) {
  std::printf(
      "\nevaluate_notebook %s: document %zu bytes, arguments %zu bytes (%s the generator's), reply body "
      "%zu bytes, envelope %zu bytes, JSON.stringify(reply) %.0f chars, %.0f result lines\n",
      n.label.c_str(), n.document.size(), e.arguments_bytes, e.arguments_match_generator ? "same as" : "differs from",
      e.body_bytes, e.envelope_bytes, e.reply_chars, e.reply_lines);
  print_header();
  print_row("  whole round trip, page to parsed reply", figures_of(e.ms), "ms");
  print_row("  page: JSON.stringify(arguments)", figures_of(e.page_stringify_ms), "ms");
  print_row("  arguments leg: same args, tiny reply", figures_of(e.arguments_leg_ms), "ms");
  print_row("  native: evaluate_notebook_command", figures_of(e.native_command_ms), "ms");
  print_row("  native: reply_envelope (\\u escaping)", figures_of(e.envelope_ms), "ms");
  // These rows come from a separate run of the real call. A run is kept only when a handler stamp
  // falls inside it, so the count can be lower than the whole round trip's.
  print_row("  real call again, cut at the shell's handler (" + std::to_string(e.split_total_ms.size()) + "):",
            figures_of(e.split_total_ms), "ms");
  print_row("    page -> handler entered", figures_of(e.split_to_handler_ms), "ms");
  print_row("    handler: command, envelope, hand-over", figures_of(e.split_handler_ms), "ms");
  print_row("    handler returned -> parsed reply in the page", figures_of(e.split_back_ms), "ms");
  std::printf("  the same pieces measured apart:\n");
  print_row("  page: JSON.parse(envelope)", figures_of(e.page_parse_ms), "ms");
}

}  // namespace

void print_report(const StartResults& starts, const RoundTrips& trips, const std::vector<Notebook>& notebooks) {
  std::printf("\nQuorvell shell benchmark: WebKitGTK %u.%u.%u, GTK %u.%u.%u, display %s\n", webkit_get_major_version(),
              webkit_get_minor_version(), webkit_get_micro_version(), gtk_get_major_version(), gtk_get_minor_version(),
              gtk_get_micro_version(), g_getenv("DISPLAY") ? g_getenv("DISPLAY") : "(none)");
  // Other work on the machine shows in every figure; the load says how much.
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five;
  // If /proc/loadavg cannot be read, both strings stay empty and print as blanks.
  loadavg >> one >> five;
  std::printf("load average at the end: %s (1 min), %s (5 min) on %u CPUs\n", one.c_str(), five.c_str(),
              g_get_num_processors());
  std::printf("real program: %s\n", QUORVELL_PROGRAM);
  if (!trips.page_script.empty()) std::printf("page entry script: %s\n", trips.page_script.c_str());
  if (trips.clock_resolution_ms >= 0) {
    std::printf("page clock resolution (performance.now): %.4f ms\n", trips.clock_resolution_ms);
  }
  std::printf("\n");

  print_header();
  // The headline is the time from spawn to #root first rendered, for the program and for the bare
  // view.
  const Figures program = figures_of(stage_of(starts.samples, "rendered"));
  const Figures bare = figures_of(stage_of(starts.bare_samples, "rendered"));
  print_row("start: spawn -> page rendered #root (" + std::to_string(program.count) + ")", program, "ms");
  print_row("  the bare web view, the same (" + std::to_string(bare.count) + ", taking turns)", bare, "ms");
  // The ratio is computed only when both sides have samples. For example, medians of 230 ms and
  // 200 ms give 1.15, which still counts as met.
  if (program.count && bare.count) {
    const double ratio = program.median / bare.median;
    // Written by hand, with blank columns in place of the spread figures that a single ratio does
    // not have.
    std::printf("%-54s %9.3f %9s %9s %-3s %-10s %s\n", "  ratio of the medians, program / bare view", ratio, "", "",
                "x", "<= 1.15", ratio <= 1.15 ? "met" : "MISSED");
    print_row("  ratio start by start (pairs)", figures_of(starts.rendered_ratios), "x", "<= 1.15", 1.15);
  }
  // The goal is judged on batch means per call, because single calls are timed with the page's 1
  // ms clock.
  print_row("invoke app|version, per call (" + std::to_string(trips.invoke_ms.size()) + " in batches of " +
                std::to_string(invoke_batch) + ")",
            figures_of(trips.invoke_batch_ms), "ms", "<= 1 ms", 1);
  // Goals are paired with notebooks by position: the first notebook aims at 16 ms and the second
  // at 100 ms.
  const double goals[] = {16, 100};
  for (std::size_t i = 0; i < notebooks.size() && i < trips.evaluate.size(); ++i) {
    const auto& e = trips.evaluate[i];
    print_row("evaluate_notebook " + notebooks[i].label + " (" + std::to_string(e.ms.size()) + ")", figures_of(e.ms),
              "ms", "<= " + std::to_string(static_cast<int>(goals[i])) + " ms", goals[i]);
  }

  // Both stage tables print if either side has samples, so a round-trips-only run prints neither.
  if (!starts.samples.empty() || !starts.bare_samples.empty()) print_start_stages(starts);
  if (!trips.invoke_ms.empty()) {
    std::printf("\ninvoke app|version: mean of %zu back-to-back calls %.4f ms\n", trips.invoke_ms.size(),
                trips.invoke_mean_ms);
    print_header();
    print_row("  each call on its own (1 ms page clock)", figures_of(trips.invoke_ms), "ms");
  }
  for (std::size_t i = 0; i < notebooks.size() && i < trips.evaluate.size(); ++i) {
    // A notebook whose timed calls failed in the page has an empty ms vector and gets no
    // breakdown.
    if (!trips.evaluate[i].ms.empty()) print_evaluate_split(notebooks[i], trips.evaluate[i]);
  }
}

}  // namespace quorvell::bench
