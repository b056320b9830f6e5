// The "image" service: an image decoded from bytes the page sends
// ("image|from_bytes") is held as a resource, read back as its size
// ("image|size") and its pixels ("image|rgba"), and released with
// "resources|close". Images beyond 2048 pixels wide or high are refused
// before they are decoded.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/arguments.h"
#include "shell/services/registered_services.h"
#include "shell/services/resource_table.h"
#include "base/base64.h"

namespace quorvell::shell {

namespace {

// Decoded once: the pixels as 8-bit RGBA, rows from the top, no padding.
struct ImageRecord final : Resource {
  int width = 0;
  int height = 0;
  std::string rgba;
};

// A few kilobytes of compressed bytes can stand for hundreds of megabytes of
// pixels: an image's size is read from its header and checked before any
// pixel is decoded.
constexpr int max_image_side = 2048;

const std::string& too_large_text() {
  static const std::string text =
      "the image is larger than " + std::to_string(max_image_side) + " x " + std::to_string(max_image_side) + " pixels";
  return text;
}

// Any format the image loaders read (PNG, ICO, JPEG, …).
std::expected<std::shared_ptr<ImageRecord>, std::string> decode_image(std::string_view bytes) {
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new();
  bool too_large = false;
  g_signal_connect(loader, "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, gpointer data) {
                     if (width <= max_image_side && height <= max_image_side) return;
                     *static_cast<bool*>(data) = true;
                     gdk_pixbuf_loader_set_size(self, 0, 0);  // the loader stops before decoding
                   }),
                   &too_large);
  g_autoptr(GError) error = nullptr;
  const bool read =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
  // Closed in any case: a loader left open complains when it is finalised.
  const bool closed = gdk_pixbuf_loader_close(loader, read ? &error : nullptr);
  if (too_large) return std::unexpected(too_large_text());
  GdkPixbuf* decoded = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;  // owned by the loader
  if (!decoded) return std::unexpected(std::string(error ? error->message : "not an image"));

  g_autoptr(GdkPixbuf) pixels = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  if (!pixels || gdk_pixbuf_get_bits_per_sample(pixels) != 8) return std::unexpected(std::string("unsupported image"));
  auto image = std::make_shared<ImageRecord>();
  image->width = gdk_pixbuf_get_width(pixels);
  image->height = gdk_pixbuf_get_height(pixels);
  const auto row_bytes = static_cast<std::size_t>(image->width) * 4;
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixels));
  const auto* data = reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(pixels));
  image->rgba.reserve(row_bytes * static_cast<std::size_t>(image->height));
  for (int row = 0; row < image->height; ++row) image->rgba.append(data + row * stride, row_bytes);
  return image;
}

class ImageService final : public Service {
 public:
  explicit ImageService(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}

  std::string_view name() const override { return "image"; }
  bool handle(std::string_view command, const CommandCall& call, const Reply& reply) override;

 private:
  std::shared_ptr<ResourceTable> table_;
};

bool ImageService::handle(std::string_view command, const CommandCall& call, const Reply& reply) {
  if (command != "from_bytes" && command != "rgba" && command != "size") return false;
  const Arguments args(call);

  if (command == "from_bytes") {
    const std::expected<std::string, std::string> bytes = decode_base64(args.string("bytes"));
    if (!bytes) args.reject("bytes", "expected the image's bytes as standard Base64");
    auto image = decode_image(*bytes);
    if (image) {
      reply.succeed(std::to_string(table_->add(std::move(*image))));
    } else {
      reply.fail(image.error());
    }
    return true;
  }

  const Rid rid = rid_argument(args);
  const std::shared_ptr<const ImageRecord> image = table_->find<ImageRecord>(rid);
  if (!image) {
    reply.fail("no image with rid " + std::to_string(rid));
  } else if (command == "rgba") {
    reply.succeed(json_string(encode_base64(image->rgba)));
  } else {
    reply.succeed(nlohmann::json{{"width", image->width}, {"height", image->height}}.dump());
  }
  return true;
}

}  // namespace

std::unique_ptr<Service> make_image_service(std::shared_ptr<ResourceTable> table) {
  return std::make_unique<ImageService>(std::move(table));
}

}  // namespace quorvell::shell
