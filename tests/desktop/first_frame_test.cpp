// The window's frames from its mapping until the page's first painted frame,
// in the light and in the dark scheme: no pixel has a colour the page does
// not show itself (no white flash, no light window before a dark page).
#include <gtest/gtest.h>
// After gtest: X11's headers define None as a macro.
#include <gdk/gdk.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "harness.h"
#include "render_marker.h"

namespace {

using quorvell::testing::RunningApp;

constexpr int frame_interval_ms = 20;
// Frames of the running page gathered for its colours: over a caret blink
// period (1.2 s), so that the caret's colour counts whether it shows or not.
constexpr std::size_t page_frames = 80;

// A frame as its colours (0xRRGGBB) and how many pixels have each: a few
// hundred frames of whole pixels would take gigabytes.
using Colours = std::unordered_map<std::uint32_t, std::size_t>;

struct Frame {
  gint64 at = 0;  // µs after the mapping
  Colours colours;
};

// The window's colours on the screen (the X server's own pixels: there is no
// compositor under Xvfb), or none before it is viewable.
Colours on_screen(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window || !gdk_window_is_viewable(gdk_window)) return {};
  int x = 0, y = 0;
  gdk_window_get_origin(gdk_window, &x, &y);
  g_autoptr(GdkPixbuf) shot = gdk_pixbuf_get_from_window(
      gdk_get_default_root_window(), x, y, gdk_window_get_width(gdk_window), gdk_window_get_height(gdk_window));
  if (!shot) return {};
  const int width = gdk_pixbuf_get_width(shot), height = gdk_pixbuf_get_height(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* data = gdk_pixbuf_read_pixels(shot);
  Colours colours;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const guchar* p = data + row * stride + column * channels;
      ++colours[static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2]];
    }
  }
  return colours;
}

struct Recording {
  GtkWindow* window = nullptr;
  gint64 mapped = 0;
  guint timer = 0;
  std::vector<Frame> frames;

  void take() {
    Colours colours = on_screen(window);
    if (!colours.empty()) frames.push_back({g_get_monotonic_time() - mapped, std::move(colours)});
  }
};

// Stores `scheme` as the page's setting, as the settings dialog does, and has
// the page take it up.
void choose_scheme(const std::string& scheme) {
  quorvell::testing::with_running_app([&](RunningApp& app) {
    const std::string dark = scheme == "dark" ? "true" : "false";
    app.call("localStorage.setItem('quorvell.appSettings.v1', JSON.stringify({colorScheme: '" + scheme +
             "', checkUpdatesOnStartup: false})); location.reload(); return null");
    ASSERT_TRUE(app.wait_for_page());
    ASSERT_TRUE(quorvell::testing::becomes(app, "return document.documentElement.classList.contains('dark')", dark));
  });
}

// Frames every 20 ms from the mapping of the window until the page has
// painted its first render, then `page_frames` more of the running page.
std::vector<Frame> record_start(std::size_t& before_paint) {
  Recording recording;
  quorvell::testing::with_starting_app([&](RunningApp& app) {
    recording.window = app.window();
    quorvell::testing::add_render_marker(app.view());
    g_signal_connect(app.window(), "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       auto& r = *static_cast<Recording*>(data);
                       if (r.mapped) return FALSE;
                       r.mapped = g_get_monotonic_time();
                       r.take();
                       // Below the web view's own work: where a screenshot takes
                       // longer than the interval (a sanitizer build), the
                       // series must not starve the load it watches.
                       r.timer = g_timeout_add_full(
                           G_PRIORITY_LOW, frame_interval_ms,
                           [](gpointer data) -> gboolean {
                             static_cast<Recording*>(data)->take();
                             return G_SOURCE_CONTINUE;
                           },
                           data, nullptr);
                       return FALSE;
                     }),
                     &recording);
    const bool painted = app.spin_until(
        [&] { return recording.mapped && app.call("return window.__benchRender?.painted != null") == "true"; });
    EXPECT_TRUE(painted) << "the page did not paint";
    before_paint = recording.frames.size();
    // Each frame is a screenshot, which a slow build takes seconds for: wait
    // as long as the frames keep coming.
    for (std::size_t seen = before_paint; seen < before_paint + page_frames; seen = recording.frames.size()) {
      if (!app.spin_until([&] { return recording.frames.size() > seen; })) {
        ADD_FAILURE() << "no frame taken for the deadline, after " << seen - before_paint << " of the running page";
        break;
      }
    }
    if (recording.timer) g_source_remove(recording.timer);
  });
  return std::move(recording.frames);
}

TEST(FirstFrame, EveryFrameBeforeThePagesFirstPaintHasThePagesOwnColours) {
  for (const std::string scheme : {"light", "dark"}) {
    SCOPED_TRACE(scheme);
    choose_scheme(scheme);
    std::size_t before_paint = 0;
    const std::vector<Frame> frames = record_start(before_paint);
    ASSERT_GT(before_paint, 0u) << "no frame between the mapping and the first paint";
    ASSERT_GE(frames.size(), before_paint + page_frames);

    std::unordered_set<std::uint32_t> page_colours;
    for (std::size_t i = before_paint; i < frames.size(); ++i) {
      for (const auto& [colour, count] : frames[i].colours) page_colours.insert(colour);
    }
    // The first frame with a foreign colour says what it was; the count says how long it lasted.
    std::size_t foreign_frames = 0;
    std::string first;
    for (std::size_t i = 0; i < before_paint; ++i) {
      std::size_t foreign = 0;
      std::uint32_t example = 0;
      for (const auto& [colour, count] : frames[i].colours) {
        if (page_colours.contains(colour)) continue;
        if (!foreign) example = colour;
        foreign += count;
      }
      if (!foreign || foreign_frames++) continue;
      char colour[8];
      std::snprintf(colour, sizeof colour, "%06x", example);
      first = "frame " + std::to_string(i) + ", " + std::to_string(frames[i].at / 1000) +
              " ms after the mapping: " + std::to_string(foreign) +
              " pixels of colours the page does not show, such as #" + colour;
    }
    EXPECT_EQ(foreign_frames, 0u) << "of " << before_paint << " frames before the first paint; the first: " << first;
  }
}

}  // namespace

int main(int argc, char** argv) { return quorvell::testing::run_desktop_tests(argc, argv, "first-frame-test"); }
