// The image service on its own: commands in, replies out, with the resource
// table it shares with the menus and "resources|close".

#include "shell/services/registered_services.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "png.h"
#include "shell/arguments.h"
#include "shell/services/resource_table.h"
#include "base/base64.h"

namespace quorvell::shell {
namespace {

struct Answer {
  bool ok = false;
  std::string json;
};

class ImageServiceTest : public ::testing::Test {
 protected:
  std::shared_ptr<ResourceTable> table = std::make_shared<ResourceTable>();
  std::unique_ptr<Service> images_service = make_image_service(table);
  std::unique_ptr<Service> resources_service = make_resources_service(table);
  Service& images = *images_service;
  Service& resources = *resources_service;

  // As the router calls a service: the command in full on the call, a
  // refused argument answered as a failure.
  Answer call(Service& service, std::string_view command, const std::string& arguments) {
    Answer answer;
    const CommandCall full{std::string(service.name()) + "|" + std::string(command), arguments, "main"};
    try {
      EXPECT_TRUE(service.handle(command, full, Reply([&](bool ok, std::string json) {
                                   answer = {ok, std::move(json)};
                                 })))
          << command;
    } catch (const InvalidArguments& refused) {
      answer = {false, json_string(refused.what())};
    }
    return answer;
  }
  Answer call(std::string_view command, const std::string& arguments) { return call(images, command, arguments); }
};

// A 2 by 1 picture in `format`, written by the same library that reads it.
std::string encoded_picture(const char* format, bool alpha) {
  const int channels = alpha ? 4 : 3;
  const std::vector<guchar> pixels =
      alpha ? std::vector<guchar>{255, 0, 0, 255, 0, 0, 255, 128} : std::vector<guchar>{255, 0, 0, 0, 0, 255};
  g_autoptr(GdkPixbuf) pixbuf =
      gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, alpha, 8, 2, 1, 2 * channels, nullptr, nullptr);
  g_autofree gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
  return encode_base64(std::string_view(buffer, size));
}

TEST_F(ImageServiceTest, DecodesToSizeAndRgbaUntilClosed) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string rgba;  // what the page gets back, as Base64
  };
  const Case cases[] = {
      {"a PNG with alpha", encoded_picture("png", true), encode_base64(std::string("\xff\0\0\xff\0\0\xff\x80", 8))},
      // Opaque pixels gain an alpha of 255.
      {"a PNG without alpha", encoded_picture("png", false), encode_base64(std::string("\xff\0\0\xff\0\0\xff\xff", 8))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer made = call("from_bytes", R"({"bytes":")" + c.bytes + R"("})");
    ASSERT_TRUE(made.ok) << made.json;
    const std::string rid = R"({"rid":)" + made.json + "}";
    EXPECT_EQ(call("size", rid).json, R"({"height":1,"width":2})");
    EXPECT_EQ(call("rgba", rid).json, "\"" + c.rgba + "\"");

    ASSERT_TRUE(call(resources, "close", rid).ok);
    const Answer gone = call("size", rid);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.json, "\"no image with rid " + made.json + "\"");
  }
}

TEST_F(ImageServiceTest, RefusesWhatIsNoImage) {
  struct Case {
    std::string_view command;
    std::string arguments;
    std::string failure;
  };
  const std::string not_bytes =
      "invalid args `bytes` for command `image|from_bytes`: expected the image's bytes as standard Base64";
  const Case cases[] = {
      {"from_bytes", "{}", "invalid args `bytes` for command `image|from_bytes`: expected a string"},
      {"from_bytes", R"({"bytes":"not base64!"})", not_bytes},
      {"from_bytes", R"({"bytes":7})", "invalid args `bytes` for command `image|from_bytes`: expected a string"},
      {"from_bytes", "[1]", "invalid args `args` for command `image|from_bytes`: expected a JSON object"},
      {"from_bytes", R"({"bytes":")" + encode_base64("plain text, no picture") + R"("})", ""},
      {"size", R"({"rid":"1"})", "invalid args `rid` for command `image|size`: expected a resource id"},
      {"rgba", "not json", "invalid args `args` for command `image|rgba`: expected a JSON object"},
      {"rgba", R"({"rid":77})", "no image with rid 77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Answer answer = call(c.command, c.arguments);
    EXPECT_FALSE(answer.ok);
    // The loaders' own texts for bytes they cannot read vary with the version.
    if (!c.failure.empty()) {
      EXPECT_EQ(answer.json, "\"" + c.failure + "\"");
    }
  }
}

// Its size is read before its pixels: an image beyond the bound is refused
// without being decoded.
TEST_F(ImageServiceTest, RefusesImagesBeyondTheirBoundBeforeDecoding) {
  struct Case {
    std::uint32_t width, height;
    bool decoded;
  };
  const Case cases[] = {{2048, 2048, true}, {2049, 1, false}, {1, 2049, false}, {8000, 8000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const Answer answer =
        call("from_bytes", R"({"bytes":")" + encode_base64(testing::black_png(c.width, c.height)) + R"("})");
    EXPECT_EQ(answer.ok, c.decoded) << answer.json;
    if (c.decoded) {
      EXPECT_EQ(call("size", R"({"rid":)" + answer.json + "}").json,
                R"({"height":)" + std::to_string(c.height) + R"(,"width":)" + std::to_string(c.width) + "}");
    } else {
      EXPECT_EQ(answer.json, "\"the image is larger than 2048 x 2048 pixels\"");
    }
  }
}

TEST_F(ImageServiceTest, AnswersOnlyItsOwnCommands) {
  for (std::string_view command : {"from_path", "new", "close", ""}) {
    EXPECT_FALSE(images.handle(command, CommandCall{}, Reply([](bool, std::string) {}))) << command;
  }
}

}  // namespace
}  // namespace quorvell::shell
