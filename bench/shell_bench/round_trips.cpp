#include "round_trips.h"

#include <webkit2/webkit2.h>

#include <cstdio>

#include "clock.h"
#include "lib/command.h"
#include "lib/startup.h"
#include "notebook_generator.h"
#include "page_driver.h"
#include "shell/bridge.h"

namespace quorvell::bench {
namespace {

// When the shell's handler of page calls was entered and when it had returned
// (monotonic µs), stamped from outside it: an emission hook runs before the
// handlers, and a high-priority idle queued there runs once the handler,
// which answers synchronously, has returned to the loop.
struct HandlerStamp {
  gint64 entered = 0, returned = 0;
};
std::vector<HandlerStamp> handler_stamps;
bool stamping_handler = false;

gboolean stamp_handler_entry(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  if (stamping_handler) {
    handler_stamps.push_back({g_get_monotonic_time(), 0});
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer index) -> gboolean {
          handler_stamps[GPOINTER_TO_SIZE(index)].returned = g_get_monotonic_time();
          return G_SOURCE_REMOVE;
        },
        GSIZE_TO_POINTER(handler_stamps.size() - 1), nullptr);
  }
  return TRUE;  // stay installed
}

void measure_page_clock(WebKitWebView* view, RoundTrips& out) {
  const json r = call_page(view, R"JS(
    let smallest = Infinity;
    for (let i = 0; i < 50; ++i) {
      const a = performance.now();
      let b = a;
      while (b === a) b = performance.now();
      smallest = Math.min(smallest, b - a);
    }
    return smallest;)JS");
  if (!page_failed(r, "page clock")) out.clock_resolution_ms = r.get<double>();
}

// The page clock ticks in whole milliseconds here, too coarse for one call:
// the calls are also timed in batches, whose mean per call is the figure.
constexpr const char* invoke_js = R"JS(
  const ipc = window.__QUORVELL_IPC__;
  for (let i = 0; i < 20; ++i) await ipc.invoke('app|version');
  const times = [], batches = [];
  const begin = performance.now();
  for (let b = 0; b < calls / batch; ++b) {
    const b0 = performance.now();
    for (let i = 0; i < batch; ++i) {
      const t0 = performance.now();
      await ipc.invoke('app|version');
      times.push(performance.now() - t0);
    }
    batches.push((performance.now() - b0) / batch);
  }
  return { times, batches, total: performance.now() - begin };)JS";

void measure_invoke(WebKitWebView* view, RoundTrips& out) {
  const json r =
      call_page(view, invoke_js, PageArguments().number("calls", invoke_calls).number("batch", invoke_batch).done());
  if (page_failed(r, "invoke app|version")) return;
  out.invoke_ms = numbers_of(r["times"]);
  out.invoke_batch_ms = numbers_of(r["batches"]);
  out.invoke_mean_ms = r["total"].get<double>() / static_cast<double>(out.invoke_ms.size());
}

// The call as the page makes it while the user types on the last line.
constexpr const char* evaluate_call_js = R"JS(
  const ipc = window.__QUORVELL_IPC__;
  const document = window.__benchDocument;
  const resultFormat = {
    maximumFractionDigits: 2, roundingMode: 'halfEven', thousandSeparator: 'comma', decimalSeparator: 'period',
  };
  const args = () => ({ document, activeLineIndex, resultFormat });
  const call = () => ipc.invoke('evaluate_notebook', args());
)JS";

constexpr const char* evaluate_js = R"JS(
  for (let i = 0; i < warmup; ++i) await call();
  const times = [];
  let reply;
  for (let i = 0; i < runs; ++i) {
    const t0 = performance.now();
    reply = await call();
    times.push(performance.now() - t0);
  }
  return { times, replyChars: JSON.stringify(reply).length, lines: reply.lines.length };)JS";

// The bridge's JSON.stringify of the arguments, and a round trip that carries
// the same arguments but gets a tiny reply (app|version ignores them).
constexpr const char* arguments_leg_js = R"JS(
  const stringify = [], leg = [];
  let text;
  for (let i = 0; i < runs; ++i) {
    let t0 = performance.now();
    text = JSON.stringify(args());
    stringify.push(performance.now() - t0);
    t0 = performance.now();
    await ipc.invoke('app|version', args());
    leg.push(performance.now() - t0);
  }
  return { stringify, leg, text };)JS";

// The bridge's JSON.parse, on the envelope text itself.
constexpr const char* parse_js = R"JS(
  const times = [];
  let value;
  for (let i = 0; i < warmup + runs; ++i) {
    const t0 = performance.now();
    value = JSON.parse(envelope);
    times.push(performance.now() - t0);
  }
  return { times: times.slice(warmup), ok: value.ok };)JS";

// The real call, each run's start and end in wall time for the handler cut.
constexpr const char* evaluate_cut_js = R"JS(
  const runs_ = [];
  for (let i = 0; i < warmup + runs; ++i) {
    const t0 = performance.now();
    await call();
    const t1 = performance.now();
    if (i >= warmup) runs_.push([performance.timeOrigin + t0, performance.timeOrigin + t1]);
  }
  return runs_;)JS";

constexpr int warmup_runs = 3;

void measure_evaluate(WebKitWebView* view, const Notebook& notebook, RoundTrips::Evaluate& out) {
  // The document crosses into the page once; every timed call then starts
  // from a page that already holds it, as when the user types.
  const std::string setup = "window.__benchDocument = document; return document.length;";
  if (page_failed(call_page(view, setup, PageArguments().text("document", notebook.document).done()), "hand-over")) {
    return;
  }
  const auto runs = [&] {
    return PageArguments()
        .number("runs", evaluate_runs)
        .number("warmup", warmup_runs)
        .number("activeLineIndex", static_cast<int>(notebook.active_line))
        .done();
  };
  const std::string with_call = std::string(evaluate_call_js);

  const json r = call_page(view, with_call + evaluate_js, runs());
  if (page_failed(r, notebook.label.c_str())) return;
  out.ms = numbers_of(r["times"]);
  out.reply_chars = r["replyChars"].get<double>();
  out.reply_lines = r["lines"].get<double>();

  const json legs = call_page(view, with_call + arguments_leg_js, runs());
  if (page_failed(legs, "argument leg")) return;
  out.page_stringify_ms = numbers_of(legs["stringify"]);
  out.arguments_leg_ms = numbers_of(legs["leg"]);

  // Native side, on exactly the text the bridge sends.
  const std::string arguments = legs["text"].get<std::string>();
  out.arguments_bytes = arguments.size();
  out.arguments_match_generator = arguments == quorvell::bench::command_arguments(notebook.document);
  std::string body, envelope;
  for (int i = 0; i < warmup_runs + evaluate_runs; ++i) {
    const double command = milliseconds_of([&] {
      auto reply = quorvell::evaluate_notebook_command(arguments);
      body = reply ? std::move(*reply) : std::string();
    });
    const double escape = milliseconds_of([&] { envelope = quorvell::shell::reply_envelope(true, body); });
    if (i < warmup_runs) continue;
    out.native_command_ms.push_back(command);
    out.envelope_ms.push_back(escape);
  }
  out.body_bytes = body.size();
  out.envelope_bytes = envelope.size();

  const json parse = call_page(
      view, parse_js,
      PageArguments().text("envelope", envelope).number("runs", evaluate_runs).number("warmup", warmup_runs).done());
  if (page_failed(parse, "envelope parse")) return;
  out.page_parse_ms = numbers_of(parse["times"]);

  // The real call again, cut by the handler stamps: page to handler, the
  // handler (command, envelope, hand-over), handler to the parsed reply.
  handler_stamps.clear();
  stamping_handler = true;
  const json cut = call_page(view, with_call + evaluate_cut_js, runs());
  stamping_handler = false;
  if (!page_failed(cut, "handler cut")) {
    const gint64 offset = wall_minus_monotonic();
    const auto monotonic = [offset](double wall_ms) { return static_cast<gint64>(wall_ms * 1000.0) - offset; };
    for (const json& run : cut) {
      const gint64 begin = monotonic(run[0].get<double>()), end = monotonic(run[1].get<double>());
      // The page may make calls of its own: take the handler run inside this
      // call's window (the page clock's 1 ms steps allow that much slack).
      for (const HandlerStamp& stamp : handler_stamps) {
        if (stamp.returned && stamp.entered >= begin - 1000 && stamp.returned <= end + 1000) {
          out.split_total_ms.push_back(static_cast<double>(end - begin) / 1000.0);
          out.split_to_handler_ms.push_back(static_cast<double>(stamp.entered - begin) / 1000.0);
          out.split_handler_ms.push_back(static_cast<double>(stamp.returned - stamp.entered) / 1000.0);
          out.split_back_ms.push_back(static_cast<double>(end - stamp.returned) / 1000.0);
          break;
        }
      }
    }
  }
}

}  // namespace

RoundTrips measure_round_trips(const std::vector<Notebook>& notebooks) {
  static RoundTrips results;
  results.evaluate.resize(notebooks.size());
  static const std::vector<Notebook>* books;
  books = &notebooks;
  run_with_page([](GtkWindow*, WebKitWebView* view) {
    // The observer runs before the event loop, so the load cannot have
    // finished yet: waiting for the signal avoids reading the state of the
    // document that is about to be replaced.
    static bool finished = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_FINISHED) finished = true;
                     }),
                     nullptr);
    json state = "still loading";
    // "load-changed" can report the end before the document's own load
    // event: read readyState until it says so.
    if (spin_until([] { return finished; }, 30000)) {
      spin_until(
          [&] {
            state = call_page(view, "return document.readyState");
            return state == json("complete");
          },
          10000);
    }
    if (state == json("complete")) {
      // Lets the page's own start-up calls settle before timing anything.
      spin_until(
          [view] {
            const json children = call_page(view, "return document.getElementById('root').childElementCount");
            return children.is_number() && children.get<int>() > 0;
          },
          10000);
      g_signal_add_emission_hook(g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_VIEW), 0, stamp_handler_entry,
                                 nullptr, nullptr);
      const json script = call_page(view, "return document.querySelector('script[type=module]')?.src ?? null");
      if (script.is_string()) results.page_script = script.get<std::string>();
      measure_page_clock(view, results);
      measure_invoke(view, results);
      for (std::size_t i = 0; i < books->size(); ++i) measure_evaluate(view, (*books)[i], results.evaluate[i]);
    } else {
      std::printf("the page did not load: %s\n", state.dump().c_str());
    }
  });
  return results;
}

}  // namespace quorvell::bench
