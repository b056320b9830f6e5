/*
 * Decodes an image file with gdk-pixbuf and returns its pixels as tightly packed 8-bit RGBA,
 * failing unless the picture is exactly 32 by 32.
 */
#include "window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "manifest_json.h"

namespace quorvell::tools {

constexpr int icon_side = 32;

std::string read_icon(const std::filesystem::path& path) {
  const std::string where = path.string();
  g_autoptr(GError) error = nullptr;
  g_autoptr(GdkPixbuf) loaded = gdk_pixbuf_new_from_file(where.c_str(), &error);
  // The error may be left unset, hence the fallback text.
  if (!loaded) fail(where, "cannot be decoded: " + std::string(error ? error->message : "unknown error"));
  // A copy, with alpha whether or not it had one.
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  if (!pixbuf) fail(where, "cannot be converted to RGBA");
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  // The check runs on the converted copy, so an RGB image already has 4 channels here; only other
  // depths or colour spaces fail.
  const bool rgba8 = gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
                     gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && gdk_pixbuf_get_n_channels(pixbuf) == 4;
  if (width != icon_side || height != icon_side)
    fail(where, "is " + std::to_string(width) + "×" + std::to_string(height) + ", the window icon must be 32×32");
  if (!rgba8) fail(where, "is not 8-bit RGB");
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::string rgba;
  // Rows may be padded out to the rowstride, so only width * 4 bytes of each row are copied,
  // giving 32 * 4 * 32 = 4096 bytes in all.
  for (int y = 0; y < height; ++y) rgba.append(reinterpret_cast<const char*>(pixels + y * stride), width * 4);
  return rgba;
}

}  // namespace quorvell::tools
